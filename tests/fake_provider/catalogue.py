"""The fake provider's catalogue: deterministic records in the loose shapes real Xtream-style
providers send, generated from an index so lists of any size stream out in chunks and are never
held whole in memory.

Sections and their ids (n = index + 1, counting from 1):
  live    stream_id n           categories "1".."C"
  vod     stream_id 5000000 + n categories "101".."100+C"
  series  series_id n           categories "201".."200+C"
with C = max(3, min(count // 100, 500)) categories per section. Item n belongs to category
(n - 1) % C + 1 of its section, except that every 13th item (n % 13 == 0) has category_id null
and every 17th that is not a 13th (n % 17 == 0) names the unlisted category "99999".

Variants by item (all of them valid records for a strict reader):
  ids             n % 3 == 2: a numeric string ("42"); otherwise a JSON number
  stream_icon     n % 5: 1 null, 2 "", 3 "   " (blank), otherwise a loopback URL
  epg_channel_id  n % 4: 1 null, 2 "", 3 "Canal<n>.tv", 0 "canal<n>.es"
  container_ext.  n % 6: 1 "mp4", 2 "mkv", 3 "avi", 4 "", 5 null, 0 key absent
  names           ten prefixes per section, some non-ASCII, one with a quote and a backslash;
                  written PHP-style (non-ASCII as \\uXXXX, "/" as "\\/") except movie names,
                  which are raw UTF-8
  extra members   num, stream_type, added, is_adult, category_ids, custom_sid, ... as real
                  panels send them
"""
import base64
import json
import time

VOD_ID_BASE = 5000000
EPG_BASE_TIME = 1700000000
RECORDS_PER_CHUNK = 256

LIVE_PREFIXES = ["ES: La 1", "ES: Antena 3", "MX: Canal Once", "AR: Telefe", "FR: TF1 Séries",
                 "DE: Das Erste", "UK: BBC One", "PT: RTP Açores", "PL: TVP Łódź",
                 'US: "The" News\\Hub']
MOVIE_TITLES = ["El último tren", "La casa de papel: Película", "Amélie", "Cidade de Deus",
                "Crouching Tiger 臥虎藏龍", "Der Untergang", "Roma", "Ça & là",
                "Noche de paz / Silent Night", "El laberinto del fauno"]
SERIES_TITLES = ["Cuéntame cómo pasó", "El Ministerio del Tiempo", "Élite", "Narcos",
                 "Dark", "Les Revenants", "Mar de plástico", "Águila Roja", "Vis a vis",
                 "Isabel"]
GROUPS = {
    "live": ["Noticias", "Deportes", "Cine", "Infantil", "Música", "Documentales",
             "Entretenimiento", "Internacional"],
    "vod": ["Acción", "Comedia", "Drama", "Terror", "Animación", "Clásicos"],
    "series": ["Series españolas", "Series de EE. UU.", "Miniseries", "Telenovelas"],
}
CATEGORY_ID_BASE = {"live": 0, "vod": 100, "series": 200}


def category_count(count):
    return max(3, min(count // 100, 500))


def php_json(value, ascii_only=True):
    """Compact JSON as PHP's json_encode writes it: "/" escaped, non-ASCII as \\uXXXX."""
    return json.dumps(value, ensure_ascii=ascii_only, separators=(",", ":")).replace("/", "\\/")


def _lenient_id(n, value):
    return str(value) if n % 3 == 2 else value


def _category_of(section, n, categories):
    if n % 13 == 0:
        return None
    if n % 17 == 0:
        return "99999"
    return str(CATEGORY_ID_BASE[section] + (n - 1) % categories + 1)


def _icon(base, kind, n):
    variant = n % 5
    if variant == 1:
        return None
    if variant == 2:
        return ""
    if variant == 3:
        return "   "
    return f"{base}/logos/{kind}/{n}.png"


def categories(section, count):
    names = GROUPS[section]
    result = []
    for k in range(1, category_count(count) + 1):
        name = names[(k - 1) % len(names)]
        if k > len(names):
            name = f"{name} {k}"
        result.append({"category_id": str(CATEGORY_ID_BASE[section] + k), "category_name": name,
                       "parent_id": 0})
    return result


def live_record(n, categories_total, base):
    category = _category_of("live", n, categories_total)
    epg = [f"canal{n}.es", None, "", f"Canal{n}.tv"][n % 4]
    return {
        "num": n,
        "name": f"{LIVE_PREFIXES[(n - 1) % len(LIVE_PREFIXES)]} {n}",
        "stream_type": "live",
        "stream_id": _lenient_id(n, n),
        "stream_icon": _icon(base, "live", n),
        "epg_channel_id": epg,
        "added": str(EPG_BASE_TIME + n),
        "is_adult": "0" if n % 2 else 0,
        "category_id": category,
        "category_ids": [int(category)] if category else [],
        "custom_sid": None if n % 2 else "",
        "tv_archive": n % 2,
        "direct_source": "",
        "tv_archive_duration": "0" if n % 2 else 0,
    }


def vod_record(n, categories_total, base):
    category = _category_of("vod", n, categories_total)
    record = {
        "num": n,
        "name": f"{MOVIE_TITLES[(n - 1) % len(MOVIE_TITLES)]} ({1950 + n % 75})",
        "stream_type": "movie",
        "stream_id": _lenient_id(n, VOD_ID_BASE + n),
        "stream_icon": _icon(base, "vod", n),
        "rating": [f"{n % 10}.5", n % 10 + 0.5, "", None][n % 4],
        "rating_5based": round((n % 10) / 2, 1),
        "added": str(EPG_BASE_TIME + n),
        "is_adult": 0,
        "category_id": category,
        "category_ids": [int(category)] if category else [],
    }
    extension = n % 6
    if extension:
        record["container_extension"] = ["mp4", "mkv", "avi", "", None][extension - 1]
    record["custom_sid"] = None
    record["direct_source"] = ""
    return record


def series_record(n, categories_total, base):
    category = _category_of("series", n, categories_total)
    return {
        "num": n,
        "name": f"{SERIES_TITLES[(n - 1) % len(SERIES_TITLES)]} {n}",
        "series_id": _lenient_id(n, n),
        "cover": _icon(base, "series", n),
        "plot": None if n % 7 == 0 else f"Temporadas de la serie {n}.",
        "cast": "Ana Pérez, Luis Gómez",
        "director": "" if n % 2 else "Marta Ruiz",
        "genre": "Drama",
        "releaseDate": f"{1990 + n % 30}-0{1 + n % 9}-15",
        "last_modified": str(EPG_BASE_TIME + n),
        "rating": str(n % 10) if n % 2 else n % 10,
        "rating_5based": (n % 10) / 2,
        "backdrop_path": [f"{base}/backdrops/series/{n}.jpg"] if n % 3 else [],
        "youtube_trailer": None if n % 2 else "",
        "episode_run_time": "45" if n % 2 else 45,
        "category_id": category,
        "category_ids": [int(category)] if category else [],
    }


SECTIONS = {
    "get_live_streams": ("live", live_record, True),
    "get_vod_streams": ("vod", vod_record, False),
    "get_series": ("series", series_record, True),
}
CATEGORY_ACTIONS = {"get_live_categories": "live", "get_vod_categories": "vod",
                    "get_series_categories": "series"}


# The smallest records a strict reader takes (the array form, required members only): a list of
# millions in a few MiB, for the bound on a list's entries.
TINY_RECORDS = {
    "get_live_streams": lambda n: ["", n],
    "get_vod_streams": lambda n: ["", n],
    "get_series": lambda n: [n, ""],
}


def stream_list(action, count, base, tiny=False):
    """The item list of a section as chunks of bytes, RECORDS_PER_CHUNK records each (tiny: of
    TINY_RECORDS)."""
    section, make, ascii_only = SECTIONS[action]
    total = category_count(count)
    if tiny:
        make = lambda n, _total, _base: TINY_RECORDS[action](n)  # noqa: E731
    if count <= 0:
        yield b"[]"
        return
    n = 1
    while n <= count:
        last = min(count, n + RECORDS_PER_CHUNK - 1)
        text = ",".join(php_json(make(k, total, base), ascii_only) for k in range(n, last + 1))
        # The first chunk holds "[" and whole records, so faults can be shaped into it.
        yield (("[" if n == 1 else ",") + text + ("]" if last == count else "")).encode()
        n = last + 1


def _clock(seconds):
    return time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(seconds))


def _b64(text):
    data = text.encode() if isinstance(text, str) else text
    return base64.b64encode(data).decode()


def vod_info(vod_id, count, base):
    """The get_vod_info answer; an unknown id gets the empty arrays providers send."""
    n = vod_id - VOD_ID_BASE if vod_id is not None else 0
    if n < 1 or n > count:
        return {"info": [], "movie_data": []}
    movie = vod_record(n, category_count(count), base)
    info = {
        "kinopoisk_url": "",
        "tmdb_id": str(10000 + n),
        "name": movie["name"],
        "o_name": movie["name"],
        "cover_big": f"{base}/covers/vod/{n}.jpg",
        "movie_image": f"{base}/covers/vod/{n}.jpg",
        ("releasedate" if n % 2 else "releaseDate"): f"{1950 + n % 75}-05-16",
        "episode_run_time": 90,
        "youtube_trailer": "",
        "director": f"Director {n}",
        "actors": "Penélope Cruz, Javier Bardem",
        "cast": None if n % 5 == 0 else "Penélope Cruz, Javier Bardem",
        "description": f"Argumento de la película {n}.",
        "plot": None if n % 7 == 0 else f"Argumento de la película {n}.",
        "age": "",
        "country": "España",
        "genre": "Drama, Comedia",
        "backdrop_path": (["", f"{base}/backdrops/vod/{n}.jpg"] if n % 3 == 1 else
                          [f"{base}/backdrops/vod/{n}.jpg"] if n % 3 == 2 else []),
        "duration_secs": 5400,
        "duration": "01:30:00" if n % 2 else 5400,
        "video": [] if n % 2 else {"codec_name": "h264", "width": 1920, "height": 1080},
        "audio": [] if n % 2 else {"codec_name": "aac", "channels": 2},
        "bitrate": 0,
        "rating": "7.5" if n % 2 else 7.5,
    }
    data = {key: movie[key] for key in ("stream_id", "name", "added", "category_id")}
    data["container_extension"] = movie.get("container_extension")
    data["custom_sid"] = ""
    data["direct_source"] = ""
    return {"info": info, "movie_data": data}


def series_seasons(n):
    return 1 + n % 3


def season_episodes(n, season):
    return 2 + (n + season) % 4


def series_info(series_id, count, base):
    """The get_series_info answer. Seasons 1..1+n%3, each with 2+(n+season)%4 episodes, listed
    in descending order in even seasons (providers do not sort). Unknown ids get empty arrays."""
    n = series_id if series_id is not None else 0
    if n < 1 or n > count:
        return {"seasons": [], "info": [], "episodes": []}
    show = series_record(n, category_count(count), base)
    info = {key: show[key] for key in ("name", "cover", "plot", "cast", "director", "genre",
                                       "releaseDate", "last_modified", "rating",
                                       "rating_5based", "backdrop_path", "youtube_trailer",
                                       "episode_run_time", "category_id")}
    seasons = []
    episodes = {}
    for season in range(1, series_seasons(n) + 1):
        total = season_episodes(n, season)
        seasons.append({"air_date": f"{2000 + season}-09-01", "episode_count": total,
                        "id": n * 100 + season, "name": f"Temporada {season}", "overview": "",
                        "season_number": season, "cover": f"{base}/covers/series/{n}/{season}.jpg",
                        "cover_big": f"{base}/covers/series/{n}/{season}.jpg"})
        order = range(total, 0, -1) if season % 2 == 0 else range(1, total + 1)
        items = []
        for e in order:
            episode_id = n * 1000 + season * 100 + e
            item = {
                "id": str(episode_id) if n % 2 else episode_id,
                "episode_num": e if e % 2 else str(e),
                "title": None if (n + season + e) % 9 == 0 else f"{show['name']} - T{season}E{e}",
                "container_extension": ["mkv", "mp4", ""][e % 3],
                "info": [] if e % 4 == 0 else {
                    "movie_image": "" if e % 4 == 3 else f"{base}/covers/episodes/{episode_id}.jpg",
                    "plot": f"Episodio {e} de la temporada {season}.",
                    "duration_secs": 2700,
                    "duration": "00:45:00" if e % 2 else 2700,
                    "rating": 7,
                    "season": season,
                },
                "custom_sid": "",
                "added": str(EPG_BASE_TIME + e),
                "season": season,
                "direct_source": "",
            }
            items.append(item)
        episodes[str(season)] = items
    return {"seasons": seasons, "info": info, "episodes": episodes}


EPG_TITLES = ["Telediario", "Película: El último tren", "News", "Documental: Océanos",
              "Fútbol en directo", "Cine de barrio", "Informe semanal", "Dibujos animados",
              "Noche temática", "Cierre de emisión"]
EPG_SLOT = 1800
EPG_LISTINGS = len(EPG_TITLES)


def short_epg(stream_id, limit, count):
    """The get_short_epg answer: up to min(limit, 10) programmes of 30 minutes from a fixed time
    (never the clock), the first one on air. Titles and descriptions base64 as providers send
    them, except listing 3, whose title "News" is plain text, and listing 4, whose description is
    the base64 of Latin-1 bytes (not UTF-8). Unknown streams get an empty list."""
    if stream_id is None or stream_id < 1 or stream_id > count:
        return {"epg_listings": []}
    start = EPG_BASE_TIME + (stream_id % 48) * EPG_SLOT
    listings = []
    for j in range(min(limit, EPG_LISTINGS)):
        title = EPG_TITLES[j]
        begin = start + j * EPG_SLOT
        description = ("Descripción del programa".encode("latin-1") if j == 3 else
                       f"Programa {j + 1} del canal {stream_id}: «{title}».")
        listings.append({
            "id": str(stream_id * 100 + j),
            "epg_id": str(stream_id),
            "title": title if j == 2 else _b64(title),
            "lang": "es",
            "start": _clock(begin),
            "end": _clock(begin + EPG_SLOT),
            "description": _b64(description),
            "channel_id": f"canal{stream_id}.es",
            "start_timestamp": begin if j == 1 else str(begin),
            "stop_timestamp": str(begin + EPG_SLOT),
            "now_playing": 1 if j == 0 else 0,
            "has_archive": 0,
        })
    return {"epg_listings": listings}


def account(user, password, port):
    return {
        "user_info": {
            "username": user, "password": password, "message": "Bienvenido", "auth": 1,
            "status": "Active", "exp_date": "1893456000", "is_trial": "0", "active_cons": "0",
            "created_at": str(EPG_BASE_TIME), "max_connections": "1",
            "allowed_output_formats": ["m3u8", "ts", "rtmp"],
        },
        "server_info": {
            "url": "127.0.0.1", "port": str(port), "https_port": str(port),
            "server_protocol": "http", "rtmp_port": "25462", "timezone": "Europe/Madrid",
            "timestamp_now": EPG_BASE_TIME, "time_now": "2023-11-14 23:13:20", "process": True,
        },
    }
