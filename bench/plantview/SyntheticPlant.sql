-- A synthetic plant for the plant view's benchmarks, on a plant made by
-- pixadj plant-init (partitioned=1) or by EarlierPlant.sql (partitioned=0):
--   psql -v runs=1000000 -v stations=8 -v days=365 -v last_day=2025-06-30 \
--        -v drift_station=5 -v drift_days=45 -v with_defects=1 -v partitioned=1 \
--        -f SyntheticPlant.sql
-- Runs are spread evenly over the days up to last_day, round the stations.
-- A body's defects are about 40 (sigma about 6.3, as a c chart expects);
-- on drift_station the mean climbs by half of it (to about 60) over the last
-- drift_days. About one body in five comes back for a second run, with the
-- pixels of its first and some more. 4 % of runs fail, with five codes.
\set ON_ERROR_STOP on
SET client_min_messages = warning;
\if :partitioned
SELECT plant_month_partitions((:'last_day'::date - :days), :'last_day'::date) AS months_made;
\endif

CREATE TEMP TABLE plan AS
SELECT g,
       (extract(epoch FROM (:'last_day'::date - :days + 1)::timestamp AT TIME ZONE 'UTC') * 1000)::bigint
         + g * (:days::bigint * 86400000 / :runs) AS at_ms,
       1 + g % :stations AS station,
       -- a body in five comes back for a second run
       CASE WHEN g % 5 = 4 THEN g - 4 * :stations ELSE g END AS body,
       random() AS u1, random() AS u2, random() AS fail
FROM generate_series(0, :runs - 1) AS g;

INSERT INTO runs (id, run_id, started_at_ms, station, maker, model, serial, mode, adjust_kind, result, message, found,
                  read_back, new_count, checked, duration_ms, report_path)
-- A run's number as the partitioned plant gives it, the month in its high
-- bits (here the month it started, as if it arrived at once).
SELECT CASE WHEN :partitioned = 1
            THEN (((extract(year FROM to_timestamp(at_ms / 1000.0) AT TIME ZONE 'UTC')::bigint - 1970) * 12
                   + extract(month FROM to_timestamp(at_ms / 1000.0) AT TIME ZONE 'UTC')::bigint - 1) << 40) | (g + 1)
            ELSE g + 1 END,
       md5('run' || g), at_ms, station, 'OVXIM', 'T740', 'SN' || lpad(greatest(body, 0)::text, 8, '0'), 0, 1,
       CASE WHEN fail < 0.04 THEN (ARRAY[17002, 17008, 143, 103, 131])[1 + g % 5] ELSE 1 END,
       CASE WHEN fail < 0.04 THEN 'failed' ELSE 'No Error' END,
       greatest(0, round(mean + sqrt(mean) * sqrt(-2 * ln(greatest(u1, 1e-12))) * cos(2 * pi() * u2)))::int,
       0, 0, 0, 8000 + 500 * u1, ''
FROM (SELECT *, 40.0 * CASE WHEN station = :drift_station
                              AND at_ms > (extract(epoch FROM (:'last_day'::date - :drift_days + 1)::timestamp
                                                    AT TIME ZONE 'UTC') * 1000)::bigint
                            THEN 1 + 0.5 * (at_ms - (extract(epoch FROM (:'last_day'::date - :drift_days + 1)::timestamp
                                                              AT TIME ZONE 'UTC') * 1000)::bigint)
                                     / (:drift_days * 86400000.0)
                            ELSE 1 END AS mean
      FROM plan) AS p;

SELECT setval('runs_id_seq', :runs) \g /dev/null

-- Each run's defects: pixel k of a body is the same in each of its runs.
\if :with_defects
INSERT INTO defects (run, seq, compensation, x, y, level, reference, flags, from_camera)
SELECT r.id, k, 1, abs(hashtext(r.serial || ':' || k)) % 3904, abs(hashtext(k || ':' || r.serial)) % 2616,
       300 + k % 700, 1200, 0, false
FROM runs AS r, generate_series(0, r.found - 1) AS k;
\endif

-- As autovacuum leaves a plant: the visibility map lets the covering indexes
-- answer without the table.
VACUUM (ANALYZE) runs;
VACUUM (ANALYZE) defects;
SELECT count(*) AS runs FROM runs;
SELECT count(*) AS defects FROM defects;
