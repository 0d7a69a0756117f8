"""M3U playlists of the fake provider: generated lists of any size, streamed in blocks, and bodies
of an exact byte size.

Entry n (counting from 1) of a generated list:
  #EXTINF:-1 tvg-id="canal<n>.m3u" tvg-name="<name>" tvg-country="ES" tvg-language="Español"
      tvg-logo="<base>/m3u/logos/<n>.png" group-title="<group>",<name>
  (no tvg-logo when n % 5 == 1; no group-title when n % 7 == 0: a "#EXTGRP:<group>" line follows
  instead; a "#EXTVLCOPT:http-user-agent=Lumoracast" line after it when n % 10 == 0)
  <base>/m3u/stream/<n>.ts
name = "<NAMES[n % 10]> <n>", group = GROUPS[n % 8]. Some names hold a comma or non-ASCII
letters, so the parser's name rules are exercised on every list. Lines end in LF, CRLF or CR.
100,000 entries make about 24 MB, as large provider lists do.
"""
import os

CONTENT_TYPE = "audio/x-mpegurl"
EOLS = {"lf": "\n", "crlf": "\r\n", "cr": "\r"}
BLOCK = 1 << 20

NAMES = ["Canal Noticias", "Ley y Orden, UVE", "Deportes Máximo", "Cine Clásico", "Música Pop",
         "Infantil Ñandú", "Documentales Océano", "TV Łódź", "Comedia Total", "Series 24h"]
GROUPS = ["Noticias", "Series", "Deportes", "Cine", "Música", "Infantil", "Documentales",
          "Internacional"]


def entry_name(n):
    return f"{NAMES[n % len(NAMES)]} {n}"


def entry_group(n):
    return GROUPS[n % len(GROUPS)]


def entry_text(n, eol, base):
    name, group = entry_name(n), entry_group(n)
    attributes = f'tvg-id="canal{n}.m3u" tvg-name="{name}" tvg-country="ES" tvg-language="Español"'
    if n % 5 != 1:
        attributes += f' tvg-logo="{base}/m3u/logos/{n}.png"'
    if n % 7 != 0:
        attributes += f' group-title="{group}"'
    text = f"#EXTINF:-1 {attributes},{name}{eol}"
    if n % 7 == 0:
        text += f"#EXTGRP:{group}{eol}"
    if n % 10 == 0:
        text += f"#EXTVLCOPT:http-user-agent=Lumoracast{eol}"
    return text + f"{base}/m3u/stream/{n}.ts{eol}"


def header_text(eol):
    return f'#EXTM3U x-tvg-url="http://127.0.0.1/epg.xml"{eol}'


def playlist_chunks(entries, eol, header, base):
    """The generated list in blocks of about 1 MiB."""
    parts, size = [], 0
    if header:
        parts.append(header_text(eol))
    for n in range(1, entries + 1):
        text = entry_text(n, eol, base)
        parts.append(text)
        size += len(text)
        if size >= BLOCK:
            yield "".join(parts).encode()
            parts, size = [], 0
    if parts:
        yield "".join(parts).encode()


def sized_chunks(size, entries, base):
    """Exactly size bytes: the header, entries entries, then "#" comment lines of filler."""
    head = (header_text("\n") + "".join(entry_text(n, "\n", base)
                                        for n in range(1, entries + 1))).encode()
    if size <= len(head):
        yield head[:size]
        return
    yield head
    left = size - len(head)
    line = b"#" + b"x" * 1022 + b"\n"
    block = line * (BLOCK // len(line))
    while left > 0:
        piece = block[:min(left, len(block))]
        left -= len(piece)
        yield piece


TINY_ENTRY = b"#EXTINF:,\nh\n"


def tiny_chunks(entries):
    """entries of TINY_ENTRY, in blocks of about 1 MiB."""
    per_block = BLOCK // len(TINY_ENTRY)
    while entries > 0:
        count = min(entries, per_block)
        entries -= count
        yield TINY_ENTRY * count


def default_real_playlist():
    """The workspace's copy of the public free-to-air list, beside the repository."""
    repo = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    return os.path.join(os.path.dirname(repo), "shared", "data", "free-tv-playlist.m3u8")
