-- The plant's runs and defects partitioned by month, with the indexes of the
-- plant view's queries: a PostgreSQL-only step after the plant's version 1
-- (runs and defects as the first station made them), in one transaction.
--
-- runs:    by the month a run started (started_at_ms, UTC). A key must hold
--          the partition key: a run is kept once by (run_id, started_at_ms),
--          which a resent run repeats (INSERT ... ON CONFLICT DO NOTHING).
-- defects: by the month their run arrived, which the run's number carries in
--          its high bits (month since 1970 << 40, then the sequence), so that
--          a body's defects are read from the partitions of its runs only.
--          A run sent late (a station offline) has its defects in the month
--          it arrived. Old runs keep their numbers; their defects are in the
--          default partition. No foreign key: it would have to name the
--          partition key; a run and its defects are written in one
--          transaction and dropped by month together.
-- Rows outside the months made (a station's clock far off) go to the
-- default partitions. plant_month_partitions(first, last) makes the months
-- of a span; run it again before the months made run out.
BEGIN;
SET LOCAL client_min_messages = warning;
LOCK TABLE runs, defects IN ACCESS EXCLUSIVE MODE;

ALTER TABLE defects RENAME TO defects_unpartitioned;
ALTER TABLE runs RENAME TO runs_unpartitioned;
ALTER SEQUENCE runs_id_seq OWNED BY NONE;

CREATE TABLE runs (
  id BIGINT NOT NULL DEFAULT ((((extract(year FROM now() AT TIME ZONE 'UTC')::bigint - 1970) * 12
                               + extract(month FROM now() AT TIME ZONE 'UTC')::bigint - 1) << 40)
                              | nextval('runs_id_seq')),
  run_id TEXT NOT NULL,
  started_at_ms BIGINT NOT NULL,
  station INTEGER NOT NULL,
  maker TEXT NOT NULL,
  model TEXT NOT NULL,
  serial TEXT NOT NULL,
  mode INTEGER NOT NULL,
  adjust_kind INTEGER NOT NULL,
  result INTEGER NOT NULL,
  message TEXT NOT NULL,
  found INTEGER NOT NULL,
  read_back INTEGER NOT NULL,
  new_count INTEGER NOT NULL,
  checked INTEGER NOT NULL,
  duration_ms DOUBLE PRECISION NOT NULL,
  report_path TEXT NOT NULL
) PARTITION BY RANGE (started_at_ms);

CREATE TABLE defects (
  run BIGINT NOT NULL,
  seq INTEGER NOT NULL,
  compensation INTEGER NOT NULL,
  x INTEGER NOT NULL,
  y INTEGER NOT NULL,
  level INTEGER NOT NULL,
  reference INTEGER NOT NULL,
  flags INTEGER NOT NULL,
  from_camera BOOLEAN NOT NULL
) PARTITION BY RANGE (run);

CREATE TABLE runs_default PARTITION OF runs DEFAULT;
CREATE TABLE defects_default PARTITION OF defects DEFAULT;

CREATE FUNCTION plant_month_partitions(first_month date, last_month date) RETURNS integer
LANGUAGE plpgsql AS $$
DECLARE
  m date := date_trunc('month', first_month);
  n bigint;
  made integer := 0;
BEGIN
  WHILE m <= last_month LOOP
    n := (extract(year FROM m)::bigint - 1970) * 12 + extract(month FROM m)::bigint - 1;
    IF to_regclass('runs_' || to_char(m, 'YYYY_MM')) IS NULL THEN
      EXECUTE format('CREATE TABLE %I PARTITION OF runs FOR VALUES FROM (%s) TO (%s)',
                     'runs_' || to_char(m, 'YYYY_MM'),
                     (extract(epoch FROM m::timestamp AT TIME ZONE 'UTC') * 1000)::bigint,
                     (extract(epoch FROM (m + interval '1 month')::timestamp AT TIME ZONE 'UTC') * 1000)::bigint);
      EXECUTE format('CREATE TABLE %I PARTITION OF defects FOR VALUES FROM (%s) TO (%s)',
                     'defects_' || to_char(m, 'YYYY_MM'), n << 40, (n + 1) << 40);
      made := made + 1;
    END IF;
    m := m + interval '1 month';
  END LOOP;
  RETURN made;
END $$;

-- From the first run's month (at most ten years back) to two years ahead.
SELECT plant_month_partitions(
  greatest(coalesce((SELECT to_timestamp(min(started_at_ms) / 1000.0) AT TIME ZONE 'UTC' FROM runs_unpartitioned)::date,
                    current_date),
           (current_date - interval '10 years')::date),
  (current_date + interval '24 months')::date);

INSERT INTO runs SELECT * FROM runs_unpartitioned;
INSERT INTO defects SELECT * FROM defects_unpartitioned;
DROP TABLE defects_unpartitioned;
DROP TABLE runs_unpartitioned;
ALTER SEQUENCE runs_id_seq OWNED BY runs.id;

ALTER TABLE runs ADD PRIMARY KEY (id, started_at_ms);
ALTER TABLE runs ADD UNIQUE (run_id, started_at_ms);
ALTER TABLE defects ADD PRIMARY KEY (run, seq);
-- The window's summary, failures and control chart read these alone.
CREATE INDEX runs_by_time ON runs (started_at_ms) INCLUDE (station, result, found, id);
CREATE INDEX runs_by_station ON runs (station, started_at_ms) INCLUDE (result, found, id);
CREATE INDEX runs_by_serial ON runs (serial, started_at_ms);
-- How many station days there are, for the plans of the summary's groups.
CREATE STATISTICS runs_by_station_day (ndistinct) ON station, (started_at_ms / 86400000) FROM runs;
COMMIT;
ANALYZE runs;
ANALYZE defects;
