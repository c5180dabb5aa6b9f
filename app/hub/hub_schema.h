// The hub's schema, made by "qswall hub init" and safe to run again.
//
// Every BBS logs in as a role of its own, a member of quipstack_bbs. That
// group may read every line and every BBS's name and limits, and add lines
// with only an id, an origin and a text, where row-level security lets the
// origin be only the BBS the role belongs to; it may change and delete
// nothing. The hub numbers the lines in the order they arrive, stamps their
// time, and its coordinator (the owner) hides or shows lines, which counts
// as a change every wall picks up. Each change to the lines notifies
// "quipstack_lines", for syncs that follow the hub.
//
// Each BBS may add at most `line_cap` lines in a window of `line_window`
// (a fixed window that starts with its first line after the last one
// ended), each of at most 1,000 characters. A trigger that no role can skip
// counts them; a statement that would pass the cap fails whole with
// SQLSTATE QSL01, so nothing of it is stored and the sync sends it later.
//
// The script runs with search_path set to pg_catalog alone (as every
// connection of qswall's does), writes every table with its schema, and
// every function sets its own search_path: nothing a role plants in
// another schema is ever called.
#pragma once

#include <string_view>

namespace hub {

// The SQLSTATE of a statement that would take a BBS past its line cap.
inline constexpr std::string_view kLineCapState = "QSL01";
// A new BBS's limits unless the coordinator says otherwise.
inline constexpr int kDefaultConnections = 4;
inline constexpr int kDefaultLineCap = 200;
inline constexpr int kDefaultWindowMinutes = 60;

inline constexpr std::string_view kHubSchema = R"sql(
BEGIN;
CREATE SCHEMA IF NOT EXISTS quipstack;
DO $$ BEGIN
  IF NOT EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = 'quipstack_bbs') THEN
    CREATE ROLE quipstack_bbs NOLOGIN;
  END IF;
END $$;
CREATE TABLE IF NOT EXISTS quipstack.bbs (
  name text PRIMARY KEY CHECK (name ~ '^[A-Za-z0-9][A-Za-z0-9_-]{0,23}$'),
  role name NOT NULL UNIQUE,
  added timestamptz NOT NULL DEFAULT now());
ALTER TABLE quipstack.bbs
  ADD COLUMN IF NOT EXISTS line_cap integer NOT NULL DEFAULT 200 CHECK (line_cap >= 0),
  ADD COLUMN IF NOT EXISTS line_window interval NOT NULL DEFAULT '1 hour'
    CHECK (line_window > '0'::interval);
CREATE UNIQUE INDEX IF NOT EXISTS bbs_folded_name ON quipstack.bbs (lower(name));
CREATE SEQUENCE IF NOT EXISTS quipstack.moderation;
CREATE TABLE IF NOT EXISTS quipstack.lines (
  number bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  id text NOT NULL CHECK (id ~ '^[0-9a-f]{8,64}$'),
  origin text NOT NULL REFERENCES quipstack.bbs (name),
  text text NOT NULL CHECK (length(text) <= 1000),
  added timestamptz NOT NULL DEFAULT clock_timestamp(),
  hidden boolean NOT NULL DEFAULT false,
  moderated bigint NOT NULL DEFAULT 0,
  UNIQUE (origin, id));
CREATE INDEX IF NOT EXISTS lines_shown ON quipstack.lines (number) WHERE NOT hidden;
-- The newest shown lines of one BBS, so that a wall that blocks a BBS
-- never reads past its lines; and the last moderation, read at each sync.
CREATE INDEX IF NOT EXISTS lines_shown_by_origin ON quipstack.lines (origin, number) WHERE NOT hidden;
CREATE INDEX IF NOT EXISTS lines_moderated ON quipstack.lines (moderated);
-- Lines each BBS added in its current window.
CREATE TABLE IF NOT EXISTS quipstack.quota (
  bbs text PRIMARY KEY REFERENCES quipstack.bbs (name) ON DELETE CASCADE,
  since timestamptz NOT NULL,
  used integer NOT NULL);

CREATE OR REPLACE FUNCTION quipstack.own_bbs() RETURNS text
  LANGUAGE sql STABLE SET search_path = pg_catalog
  AS $$ SELECT name FROM quipstack.bbs WHERE role = current_user $$;
-- How many more lines this role's BBS may add now.
CREATE OR REPLACE FUNCTION quipstack.lines_left() RETURNS integer
  LANGUAGE sql STABLE SET search_path = pg_catalog
  AS $$ SELECT CASE WHEN q.since IS NULL OR q.since <= now() - b.line_window
                    THEN b.line_cap ELSE greatest(b.line_cap - q.used, 0) END
        FROM quipstack.bbs b LEFT JOIN quipstack.quota q ON q.bbs = b.name
        WHERE b.role = current_user $$;
-- Counts a statement's new lines against their BBS's cap, once a statement
-- (a line the hub had already is not among them). It runs as the hub's
-- owner to write the count; row-level security has refused any line of
-- another origin before it runs, and it checks that again. The
-- coordinator's own lines are not counted.
CREATE OR REPLACE FUNCTION quipstack.count_lines() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
  AS $$
DECLARE
  mine text;
  cap integer;
  win interval;
  added integer;
  n integer;
BEGIN
  SELECT name, line_cap, line_window INTO mine, cap, win FROM quipstack.bbs WHERE role = session_user;
  IF mine IS NULL THEN
    RETURN NULL;
  END IF;
  SELECT count(*) INTO added FROM new_lines;
  IF added = 0 THEN
    RETURN NULL;
  END IF;
  IF EXISTS (SELECT FROM new_lines WHERE origin IS DISTINCT FROM mine) THEN
    RAISE EXCEPTION USING ERRCODE = '42501', MESSAGE = format('%s may add lines only as %s', session_user, mine);
  END IF;
  INSERT INTO quipstack.quota AS q (bbs, since, used) VALUES (mine, now(), added)
    ON CONFLICT (bbs) DO UPDATE SET
      since = CASE WHEN q.since <= now() - win THEN now() ELSE q.since END,
      used = CASE WHEN q.since <= now() - win THEN added ELSE q.used + added END
    RETURNING used INTO n;
  IF n > cap THEN
    RAISE EXCEPTION USING ERRCODE = 'QSL01',
      MESSAGE = format('%s may add %s lines in %s, and this would make %s', mine, cap, win, n);
  END IF;
  RETURN NULL;
END $$;
DROP TRIGGER IF EXISTS lines_counted ON quipstack.lines;
CREATE TRIGGER lines_counted AFTER INSERT ON quipstack.lines REFERENCING NEW TABLE AS new_lines
  FOR EACH STATEMENT EXECUTE FUNCTION quipstack.count_lines();
CREATE OR REPLACE FUNCTION quipstack.lines_changed() RETURNS trigger
  LANGUAGE plpgsql SET search_path = pg_catalog
  AS $$ BEGIN PERFORM pg_notify('quipstack_lines', ''); RETURN NULL; END $$;
DROP TRIGGER IF EXISTS lines_changed ON quipstack.lines;
CREATE TRIGGER lines_changed AFTER INSERT OR UPDATE ON quipstack.lines
  FOR EACH STATEMENT EXECUTE FUNCTION quipstack.lines_changed();

ALTER TABLE quipstack.lines ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS bbs_read ON quipstack.lines;
CREATE POLICY bbs_read ON quipstack.lines FOR SELECT TO quipstack_bbs USING (true);
DROP POLICY IF EXISTS bbs_add ON quipstack.lines;
CREATE POLICY bbs_add ON quipstack.lines FOR INSERT TO quipstack_bbs
  WITH CHECK (origin = (SELECT quipstack.own_bbs()) AND NOT hidden
              AND moderated = 0);

REVOKE ALL ON quipstack.lines, quipstack.bbs, quipstack.quota, quipstack.moderation FROM PUBLIC;
REVOKE ALL ON quipstack.lines, quipstack.bbs, quipstack.quota, quipstack.moderation FROM quipstack_bbs;
REVOKE ALL ON FUNCTION quipstack.count_lines() FROM PUBLIC;
REVOKE CREATE ON SCHEMA quipstack FROM PUBLIC;
GRANT USAGE ON SCHEMA quipstack TO quipstack_bbs;
GRANT SELECT ON quipstack.lines, quipstack.bbs, quipstack.quota TO quipstack_bbs;
GRANT INSERT (id, origin, text) ON quipstack.lines TO quipstack_bbs;
COMMIT;
)sql";

}  // namespace hub
