// The hub's schema, made by "qswall hub init" and safe to run again.
//
// Every BBS logs in as a role of its own, a member of quipstack_bbs. That
// group may read every line and every BBS's name, and add lines with only
// an id, an origin and a text, where row-level security lets the origin be
// only the BBS the role belongs to; it may change and delete nothing. The
// hub numbers the lines in the order they arrive, stamps their time, and
// its coordinator (the owner) hides or shows lines, which counts as a
// change every wall picks up. Each change to the lines notifies
// "quipstack_lines", for syncs that follow the hub.
#pragma once

#include <string_view>

namespace hub {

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

CREATE OR REPLACE FUNCTION quipstack.own_bbs() RETURNS text
  LANGUAGE sql STABLE SET search_path = pg_catalog
  AS $$ SELECT name FROM quipstack.bbs WHERE role = current_user $$;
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
  WITH CHECK (origin = (SELECT quipstack.own_bbs()) AND NOT hidden AND moderated = 0);

REVOKE ALL ON quipstack.lines, quipstack.bbs, quipstack.moderation FROM PUBLIC;
REVOKE ALL ON quipstack.lines, quipstack.bbs, quipstack.moderation FROM quipstack_bbs;
GRANT USAGE ON SCHEMA quipstack TO quipstack_bbs;
GRANT SELECT ON quipstack.lines, quipstack.bbs TO quipstack_bbs;
GRANT INSERT (id, origin, text) ON quipstack.lines TO quipstack_bbs;
COMMIT;
)sql";

}  // namespace hub
