-- The plant's tables as pixadj's versions 1 to 3 made them, at version 3,
-- for run.sh MIGRATE=1: the synthetic plant is made in them, then pixadj
-- plant-init migrates it.
\set ON_ERROR_STOP on
CREATE TABLE journal_schema (version INTEGER NOT NULL);
INSERT INTO journal_schema (version) VALUES (3);
CREATE TABLE runs (
  id BIGSERIAL PRIMARY KEY, run_id TEXT NOT NULL UNIQUE, started_at_ms BIGINT NOT NULL, station INTEGER NOT NULL,
  maker TEXT NOT NULL, model TEXT NOT NULL, serial TEXT NOT NULL, mode INTEGER NOT NULL, adjust_kind INTEGER NOT NULL,
  result INTEGER NOT NULL, message TEXT NOT NULL, found INTEGER NOT NULL, read_back INTEGER NOT NULL,
  new_count INTEGER NOT NULL, checked INTEGER NOT NULL, duration_ms DOUBLE PRECISION NOT NULL,
  report_path TEXT NOT NULL);
CREATE INDEX runs_by_time ON runs (started_at_ms);
CREATE INDEX runs_by_serial ON runs (serial, started_at_ms);
CREATE INDEX runs_by_station ON runs (station, started_at_ms);
CREATE TABLE defects (
  run BIGINT NOT NULL REFERENCES runs (id) ON DELETE CASCADE, seq INTEGER NOT NULL, compensation INTEGER NOT NULL,
  x INTEGER NOT NULL, y INTEGER NOT NULL, level INTEGER NOT NULL, reference INTEGER NOT NULL, flags INTEGER NOT NULL,
  from_camera BOOLEAN NOT NULL, PRIMARY KEY (run, seq));
