#!/usr/bin/env python3
"""Writes a catalogue into an existing iptv.db: reads {"playlists": [...]} as JSON on standard input,
each playlist with its channels and series, and inserts them as the import would store them.
With --generate N it writes one M3U playlist of N made-up live channels instead (for benchmarks):
about one name in ten holds the word "Gold", and no name holds the letters "qxzj"."""
import json
import random
import sqlite3
import sys

WORDS = ["Canal", "Deportes", "Noticias", "Cine", "Series", "Infantil", "Música", "Sport", "News",
         "Movies", "Kids", "Family", "Action", "Drama", "Comedia", "Terror", "Historia", "Viajes",
         "Cocina", "Futbol", "Tenis", "Motor", "Premium", "Total", "Uno", "Dos", "Tres", "Max",
         "Star", "Fox", "Discovery", "Nat", "Geo", "Animal", "Planet", "Hogar", "Latino", "Mundo",
         "España", "México", "Argentina", "Chile", "Colombia", "Perú", "Classic", "Retro", "Vida",
         "Luz", "Sol", "Mar", "Tierra", "Ciudad", "Radio", "TV", "Club", "Liga", "Copa", "Arena"]
TAGS = ["", "", "", " HD", " FHD", " 4K", " SD", " +1"]
PREFIXES = ["ES: ", "MX: ", "AR: ", "US: ", "", "", "", "VIP | "]


def generated_rows(count):
    rng = random.Random(20240611)
    for i in range(count):
        words = " ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 3)))
        gold = " Gold" if rng.random() < 0.10 else ""
        name = f"{rng.choice(PREFIXES)}{words}{gold} {rng.randrange(1000)}{rng.choice(TAGS)}"
        group = f"{rng.choice(WORDS)} {rng.randrange(20)}"
        yield (1, name, f"http://streams.lumoracast.invalid/live/{i}.ts", None, group, "live")


def generate(db, count):
    db.execute("PRAGMA cache_size = -524288")
    # The channel table's indexes and triggers, as the program made them: dropped while the rows
    # go in, made again from their own statements afterwards, and the search index rebuilt.
    extras = db.execute("SELECT type, name, sql FROM sqlite_master WHERE tbl_name = 'channels' "
                        "AND type IN ('index', 'trigger') AND sql IS NOT NULL").fetchall()
    with db:
        for kind, name, _ in extras:
            db.execute(f'DROP {kind.upper()} "{name}"')
        db.execute("INSERT INTO playlists (id, name, kind, url, username, password, created_at) "
                   "VALUES (1, 'Bench TV', 'm3u_url', 'http://lists.lumoracast.invalid/bench.m3u', "
                   "NULL, '', 1700000000)")
        db.executemany(
            "INSERT INTO channels (playlist_id, name, url, logo, group_title, tvg_id, content_type) "
            "VALUES (?, ?, ?, ?, ?, NULL, ?)", generated_rows(count))
        for _, _, sql in extras:
            db.execute(sql)
        db.execute("INSERT INTO channels_fts(channels_fts) VALUES('rebuild')")


def main():
    db_path = sys.argv[1]
    db = sqlite3.connect(db_path)
    if len(sys.argv) == 4 and sys.argv[2] == "--generate":
        generate(db, int(sys.argv[3]))
        db.close()
        return
    data = json.load(sys.stdin)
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
