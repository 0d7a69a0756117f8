#!/usr/bin/env python3
"""Writes a catalogue into an existing iptv.db: reads {"playlists": [...]} as JSON on standard input,
each playlist with its channels and series, and inserts them as the import would store them."""
import json
import sqlite3
import sys


def main():
    db_path = sys.argv[1]
    data = json.load(sys.stdin)
    db = sqlite3.connect(db_path)
    with db:
        for p in data["playlists"]:
            db.execute(
                "INSERT INTO playlists (id, name, kind, url, username, password, created_at) "
                "VALUES (?, ?, ?, ?, ?, '', ?)",
                (p["id"], p["name"], p["kind"], p["url"], p.get("username"), p["created_at"]))
            db.executemany(
                "INSERT INTO channels (playlist_id, name, url, logo, group_title, tvg_id, content_type) "
                "VALUES (?, ?, ?, ?, ?, NULL, ?)",
                [(p["id"], c["name"], c["url"], c.get("logo"), c.get("group_title"), c["content_type"])
                 for c in p["channels"]])
            db.executemany(
                "INSERT INTO series (playlist_id, series_id, name, cover, group_title) VALUES (?, ?, ?, ?, ?)",
                [(p["id"], s["series_id"], s["name"], s.get("cover"), s.get("group_title"))
                 for s in p.get("series", [])])
    db.close()


if __name__ == "__main__":
    main()
