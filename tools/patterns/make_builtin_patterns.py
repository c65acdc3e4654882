#!/usr/bin/env python3
"""Writes resources/patterns.json, the built-in pattern library, from the table below.

Each pattern is written by hand: rows in step-row notation, 16 steps each, with "|" between
beats for reading ("|" is dropped on output). Tokens: "." rest, "x" hit, "g" ghost,
"a" accent, "2".."9" ratchet, "[...]" a group of sub-hits.

Rows: bd kick, sn snare, d1/d2 the two further drums (toms, congas, claps, rims, percussion),
ch closed hi-hat, oh open hi-hat.

Run:  python3 tools/patterns/make_builtin_patterns.py           (checks everything, then writes)
      python3 tools/patterns/make_builtin_patterns.py --check   (fails when the resource differs)
"""

import json
import os
import sys

CATEGORIES = [
    ("Basic Patterns", 4), ("Legendary", 23), ("Breakbeats", 18), ("Tribal and World", 18),
    ("Disco", 17), ("House", 16), ("Electro and Synthwave", 14), ("Funk and Soul", 4),
    ("Techno", 13), ("Industrial", 8), ("Dark Ambient", 6), ("Ambient and Cinematic", 4),
    ("Drum and Bass", 8), ("Hip Hop and Trap", 12), ("Reggae and Dub", 8), ("Rock and Pop", 5),
    ("Pattern Studies", 4), ("Drum Rolls", 4), ("Endings", 2), ("Glitch and IDM", 16),
]

ROW_KEYS = [("bd", "BD"), ("sn", "SN"), ("d1", "D1"), ("d2", "D2"), ("ch", "CH"), ("oh", "OH")]

LEGENDARY = ["Legendary"]
KICK_SNARE = ["Kick and Snare"]

patterns = []
current_category = None


def category(name):
    global current_category
    current_category = name


def P(name, tags=None, **rows):
    patterns.append((current_category, name, tags or [], rows))


# ---------------------------------------------------------------------------------------
category("Basic Patterns")
P("Basic Beat",            bd="a...|a...|a...|a...", sn="....|a...|....|a...", ch="x.x.|x.x.|x.x.|x.x.")
P("Basic Rock",            bd="x...|....|x.x.|....", sn="....|x...|....|x...", ch="x.x.|x.x.|x.x.|x.x.")
P("Basic Sixteenths",      bd="x...|...x|..x.|....", sn="....|x...|....|x...", ch="xgxg|xgxg|xgxg|xgxg")
P("Basic Half Time",       bd="x...|....|..x.|....", sn="....|....|x...|....", ch="x.x.|x.x.|x.x.|x.x.")

# ---------------------------------------------------------------------------------------
category("Legendary")
P("Amen Break", LEGENDARY,
  bd="x.x.|....|..xx|....", sn="....|a..g|.g..|a..g", ch="x.x.|x.x.|x.x.|x.x.")
P("Funky Drummer", LEGENDARY,
  bd="x.x.|....|..x.|.x..", sn="g...|a..g|.g.g|a..g", ch="xxxx|xxx.|xxxx|xxxx", oh="....|...x|....|....")
P("Think Break", LEGENDARY,
  bd="x...|...x|.xx.|....", sn="....|a...|....|a...", ch="x.x.|x.x.|x.x.|x...", oh="....|....|....|..x.")
P("Apache Break", LEGENDARY,
  bd="x...|..x.|..x.|....", sn="....|a...|....|a...", d1="x.xx|.x.x|x.xx|.x.x", ch="x.x.|x.x.|x.x.|x.x.")
P("Impeach Break", LEGENDARY,
  bd="x...|....|x.x.|....", sn="....|a...|....|a...", ch="x.x.|x.x.|x.x.|x...", oh="....|....|....|..x.")
P("Levee Break", LEGENDARY,
  bd="xx..|...x|..xx|....", sn="....|a...|....|a...", ch="x.x.|x.x.|x.x.|x.x.")
P("Skull Snaps Break", LEGENDARY,
  bd="x...|..x.|x.x.|....", sn="....|a..g|....|a...", ch="x.x.|x.x.|x.x.|x.x.")
P("Cold Sweat", LEGENDARY,
  bd="x...|....|x.x.|....", sn="....|a..g|.g..|a.g.", ch="x.x.|x.x.|x.x.|x.x.", oh="....|....|....|...x")
P("Hot Pants Break", LEGENDARY,
  bd="x..x|..x.|x..x|..x.", sn="....|a.g.|..g.|a.g.", ch="axxx|axxx|axxx|axxx")
P("Synthetic Substitution", LEGENDARY,
  bd="x...|...x|x.x.|....", sn="....|a...|....|a...", ch="x...|x.x.|x...|x.x.", oh="..x.|....|..x.|....")
P("Sing Sing Break", LEGENDARY,
  bd="x..x|....|x.x.|...x", sn="....|a...|....|a...", d1="....|....|....|..xx", ch="x.x.|x.x.|x.x.|x.x.")
P("Roachclip Break", LEGENDARY,
  bd="x...|..x.|..x.|.x..", sn="....|a..g|.g..|a...", ch="xxxx|xxxx|xxxx|xx..", oh="....|....|....|..x.")
P("Mother Popcorn", LEGENDARY,
  bd="x...|..x.|x...|..x.", sn="..g.|a..g|..g.|a.gg", ch="x.x.|x.x.|x.x.|x.x.")
P("Walk This Way Intro", LEGENDARY,
  bd="x...|...x|x.x.|....", sn="....|a...|....|a...", ch="x.x.|x.x.|x.x.|x...", oh="....|....|....|..x.")
P("Billie Jean Groove", LEGENDARY,
  bd="x...|....|x...|....", sn="....|a...|....|a...", ch="xxxx|xxxx|xxxx|xxxx")
P("Blue Monday Kicks", LEGENDARY,
  bd="x...|x...|x...|xxxx", sn="....|x...|....|x...", ch="..x.|..x.|..x.|..x.")
P("Planet Rock Groove", LEGENDARY,
  bd="a...|....|..x.|....", sn="....|a...|....|a...", d2="..x.|...x|....|x...", ch="x.xx|x.xx|x.xx|x.xx")
P("Purdie Shuffle", LEGENDARY,
  bd="x...|..x.|..x.|....", sn="g.gg|a.gg|g.gg|a.gg", ch="x.xx|x.xx|x.xx|x.xx")
P("Rosanna Shuffle", LEGENDARY,
  bd="x..x|....|..x.|....", sn=".g.g|a..g|.g.g|a..g", ch="x.xx|x.xx|x.xx|x.xx")
P("Motown Stomp", LEGENDARY,
  bd="x...|..x.|x...|..x.", sn="a...|a...|a...|a...", ch="x.x.|x.x.|x.x.|x.x.")
P("Bo Diddley Beat", LEGENDARY,
  bd="x..x|..x.|....|....", d1="x..x|..x.|..x.|x...", ch="axgx|xgax|xgax|axgx")
P("Tighten Up", LEGENDARY,
  bd="x...|..x.|x...|....", sn="....|a...|....|a...", ch="x.xx|x.xx|x.xx|x.xx")
P("Be My Baby Beat", LEGENDARY,
  bd="x...|..x.|....|....", sn="....|a...|....|a..a", ch="x.x.|x.x.|x.x.|x.x.")

# ---------------------------------------------------------------------------------------
category("Breakbeats")
P("Big Beat Break",        bd="a...|...x|..x.|....", sn="....|a...|....|a..g", ch="x.x.|x.x.|x.x.|x.x.", oh="....|....|....|..x.")
P("Nu Skool Break",        bd="x...|....|..x.|..x.", sn="....|a...|....|a...", ch="xxax|xxax|xxax|xxax")
P("Chemical Break",        bd="a..x|..x.|x...|....", sn="....|a..g|.g..|a...", ch="x.x.|x.x.|x.x.|x.x.", oh="..x.|....|..x.|....")
P("Breaks Shuffle", KICK_SNARE, bd="x...|..x.|..x.|....", sn="....|a.g.|..g.|a..g")
P("Two Step Break",        bd="x...|....|..x.|....", sn="....|a...|....|a...", ch="x.x.|x.x.|x.x.|x.x.", oh="....|..x.|....|....")
P("Rolling Break",         bd="x...|..x.|.x..|....", sn="....|a..g|....|a.gg", ch="xxxx|xxxx|xxxx|xxxx")
P("Florida Break",         bd="x..x|..x.|..x.|....", sn="....|a...|....|a...", d1="....|....|....|...x", ch="x.x.|x.x.|x.x.|x.x.")
P("Ghost Note Break", KICK_SNARE, bd="x...|...x|..x.|....", sn=".g.g|a..g|.g.g|a.g.")
P("Choppy Break",          bd="x.x.|....|.x..|x...", sn="....|a...|..g.|a...", ch="x.x.|x.x.|x.x.|x.x.")
P("Hip Break",             bd="x...|...x|x...|....", sn="....|a...|....|a...", ch="x.x.|x.xx|x.x.|x.x.")
P("Syncopated Break", KICK_SNARE, bd="x..x|..x.|...x|..x.", sn="....|a...|.g..|a...")
P("Half Step Break",       bd="x...|....|..x.|....", sn="....|....|a...|....", ch="x.x.|x.x.|x.x.|x.x.", oh="....|....|....|..x.")
P("Broken Beat",           bd="x...|.x..|..x.|...x", sn="....|a..g|....|a...", ch="x.xx|.xx.|x.xx|.xx.")
P("Bongo Break",           bd="x...|..x.|..x.|....", sn="....|a...|....|a...", d1="x.x.|.x.x|x.x.|.x.x", d2="...x|....|...x|.x..", ch="x.x.|x.x.|x.x.|x.x.")
P("Stutter Break",         bd="x...|..x.|..x.|....", sn="....|a...|....|a.3.", ch="x.x.|x.x.|x.x.|x.2.")
P("Heavy Break", KICK_SNARE, bd="a.x.|....|x.x.|...x", sn="....|a...|....|a...")
P("Lazy Break",            bd="x...|....|...x|.x..", sn="....|a...|....|a...", ch="x..x|x..x|x..x|x..x")
P("Tom Break",             bd="x...|..x.|..x.|....", sn="....|a...|....|a...", d1="....|....|..x.|x...", d2="....|....|....|..xx", ch="x.x.|x.x.|x.x.|x.x.")

# ---------------------------------------------------------------------------------------
category("Tribal and World")
P("Afrobeat",              bd="x...|...x|x...|..x.", sn="..g.|a..g|..g.|a.g.", d1="..x.|x..x|..x.|x..x", ch="x.xx|x.xx|x.xx|x.xx", oh="....|..x.|....|..x.")
P("Bossa Nova",            bd="x..x|x..x|x..x|x..x", sn="x..x|..x.|..x.|.x..", ch="x.x.|x.x.|x.x.|x.x.")
P("Samba",                 bd="x..x|x..x|x..x|x..x", sn="g.gx|g.gx|g.gx|g.gx", d1="....|....|..x.|.x..", ch="axxx|axxx|axxx|axxx")
P("Songo",                 bd="...x|....|...x|..x.", sn="....|..x.|.x..|x...", d1="..x.|.x..|..x.|.x.x", ch="x.x.|x.x.|x.x.|x.x.")
P("Mozambique",            bd="x...|..x.|x...|..x.", d1="x.xx|.x.x|.xx.|x.x.", d2="..x.|..x.|..x.|..x.", ch="x.x.|x.x.|x.x.|x.x.")
P("Son Clave",             bd="x...|....|x...|....", d1="x..x|..x.|..x.|x...", ch="x.x.|x.x.|x.x.|x.x.")
P("Rumba Clave",           bd="x...|....|x...|....", d1="x..x|...x|..x.|x...", d2="....|..xx|....|..xx")
P("Baiao",                 bd="x..x|....|x..x|....", d1="..x.|x...|..x.|x...", ch="x.xx|x.xx|x.xx|x.xx")
P("Tresillo",              bd="x..x|..x.|x..x|..x.", d1="....|x...|....|x...", ch="x.x.|x.x.|x.x.|x.x.")
P("Dembow",                bd="x...|x...|x...|x...", sn="...x|..x.|...x|..x.", ch="x.x.|x.x.|x.x.|x.x.")
P("Soca",                  bd="x...|x...|x...|x...", sn="...x|..x.|...x|..x.", d1="..x.|..x.|..x.|..x.", oh="..x.|..x.|..x.|..x.")
P("Highlife",              bd="x...|..x.|x...|..x.", d1="x.x.|xx.x|.x.x|x.x.", d2="....|x...|....|x...", ch="x.xx|x.xx|x.xx|x.xx")
P("Bembe Bell",            bd="x...|....|..x.|....", d1="x.x.|xx.x|.xx.|x.x.", d2="....|..x.|....|..xx", ch="x..x|..x.|.x..|x.x.")
P("Maqsum",                bd="x...|..x.|..x.|....", d1="....|x...|....|x...", d2="..g.|..g.|g.g.|..gg")
P("Baladi",                bd="x..x|....|x...|....", d1="....|x...|..x.|x...", d2="..gg|..g.|g...|..g.")
P("Teental Tabla",         bd="x...|x...|x...|....", d1="x.xg|x.xg|x.xg|x.xg", d2="..x.|..x.|..x.|g.x.")
P("Taiko Drums",           bd="a...|..x.|a...|x.x.", d1="x.x.|x..x|..x.|x.xx", d2="....|a...|....|a...")
P("Tribal Toms",           bd="x...|..x.|..x.|....", d1="..x.|x...|x.x.|x...", d2="x..x|..x.|...x|..xx", ch="x.x.|x.x.|x.x.|x.x.")

# ---------------------------------------------------------------------------------------
category("Disco")
P("Disco Classic",         bd="x...|x...|x...|x...", sn="....|a...|....|a...", ch="x...|x...|x...|x...", oh="..x.|..x.|..x.|..x.")
P("Disco Open Hats",       bd="x...|x...|x...|x...", sn="....|a...|....|a...", oh="..a.|..a.|..a.|..a.", ch="xx.x|xx.x|xx.x|xx.x")
P("Philly Disco",          bd="x...|x...|x...|x...", sn="....|a..g|....|a...", ch="xxxx|xxxx|xxxx|xxxx", oh="..x.|....|..x.|....")
P("Disco Sixteenths",      bd="x...|x...|x...|x...", sn="....|a...|....|a...", ch="xgxg|xgxg|xgxg|xgxg")
P("Disco Fill Bar",        bd="x...|x...|x...|x...", sn="....|a...|....|axxx", d1="....|....|....|..xx", oh="..x.|..x.|..x.|....")
P("Italo Disco",           bd="x...|x...|x...|x...", sn="....|a...|....|a...", ch="..x.|..x.|..x.|..x.", d1="....|....|....|.x.x")
P("Nu Disco",              bd="x...|x...|x...|x...", sn="....|a...|....|a...", ch="x.xx|x.xx|x.xx|x.xx", oh="..x.|..x.|..x.|..x.")
P("Disco Clap",            bd="x...|x...|x...|x...", d1="....|a...|....|a...", sn="....|x...|....|x...", oh="..x.|..x.|..x.|..x.")
P("Disco Ride Groove",     bd="x...|x...|x...|x...", sn="....|a...|....|a...", ch="x.xx|x.xx|x.xx|x.xx")
P("Disco Tom Fill",        bd="x...|x...|x...|x...", sn="....|a...|....|....", d1="....|....|x.x.|....", d2="....|....|....|x.x.", oh="..x.|..x.|....|....")
P("Studio Disco",          bd="x...|x...|x...|x...", sn="....|a...|....|a..g", ch="xxx.|xxx.|xxx.|xxx.", oh="...x|...x|...x|...x")
P("Disco Shuffle",         bd="x...|x...|x...|x...", sn="....|a...|....|a...", ch="x..x|x..x|x..x|x..x", oh="..x.|..x.|..x.|..x.")
P("Disco Breakdown",       bd="x...|....|x...|....", sn="....|....|....|....", ch="x.x.|x.x.|x.x.|x.x.", oh="....|....|....|..x.")
P("Disco Build",           bd="x...|x...|x...|x...", sn="x.x.|x.x.|xxxx|xxxx", oh="..x.|..x.|..x.|..x.")
P("Euro Disco",            bd="x...|x...|x...|x...", sn="....|a...|....|a..x", d1="....|x...|....|x...", oh="..a.|..a.|..a.|..a.")
P("Boogie",                bd="x...|..x.|x...|..x.", sn="....|a...|....|a...", ch="x.xx|x.xx|x.xx|x.xx", oh="..x.|....|..x.|....")
P("Disco Cowbell",         bd="x...|x...|x...|x...", sn="....|a...|....|a...", d2="x.x.|x.xx|x.x.|x.xx", oh="..x.|..x.|..x.|..x.")

# ---------------------------------------------------------------------------------------
category("House")
P("Classic House",         bd="a...|a...|a...|a...", sn="....|x...|....|x...", oh="..x.|..x.|..x.|..x.")
P("Deep House",            bd="x...|x...|x...|x...", d1="....|x...|....|x...", ch="x.xx|x.xx|x.xx|x.xx", oh="..x.|..x.|..x.|..x.")
P("Chicago Jack",          bd="x...|x...|x...|x...", sn="....|a...|....|a...", ch="xxxx|xxxx|xxxx|xxxx", oh="..x.|..x.|..x.|..x.")
P("Garage House",          bd="x...|...x|..x.|....", sn="....|a...|....|a...", ch="x.xx|x.xx|x.xx|x.xx", oh="..x.|....|..x.|....")
P("Soulful House",         bd="x...|x...|x...|x...", sn="....|a..g|....|a..g", ch="x.x.|x.x.|x.x.|x.x.", oh="..x.|..x.|..x.|..x.")
P("Tech House",            bd="x...|x...|x...|x...", d1="....|x...|....|x...", ch="..x.|..xx|..x.|..xx", oh="..x.|....|..x.|....")
P("Acid House",            bd="x...|x...|x...|x...", sn="....|x...|....|x...", ch="xxxx|xxxx|xxxx|xxxx")
P("Piano House Groove",    bd="x...|x...|x...|x...", sn="....|a...|....|a...", d1="...x|....|...x|....", oh="..x.|..x.|..x.|..x.")
P("Tribal House",          bd="x...|x...|x...|x...", d1="..x.|.x..|..x.|.x.x", d2="x..x|..x.|x..x|..x.", ch="x.x.|x.x.|x.x.|x.x.")
P("Jackin House",          bd="x...|x...|x...|x...", sn="....|a...|....|a..x", ch="..xx|..xx|..xx|..xx", oh="..x.|..x.|..x.|..x.")
P("Shuffle House",         bd="x...|x...|x...|x...", sn="....|x...|....|x...", ch="x..x|x..x|x..x|x..x", oh="..x.|..x.|..x.|..x.")
P("Progressive House",     bd="x...|x...|x...|x...", sn="....|x...|....|x...", ch="xxax|xxax|xxax|xxax", oh="..x.|..x.|..x.|..x.")
P("French House",          bd="a...|a...|a...|a...", sn="....|a...|....|a...", ch="x.xx|x.xx|x.xx|x.xx", oh="..x.|..x.|..x.|..x.")
P("Lo-Fi House",           bd="x...|x...|x...|x...", sn="....|g...|....|g...", ch="..x.|..x.|..x.|..xg")
P("Afro House",            bd="x...|x...|x...|x...", d1="..x.|...x|..x.|x..x", d2="...x|..x.|...x|..x.", ch="x.xx|x.xx|x.xx|x.xx")
P("Hard House",            bd="a...|a...|a...|a...", sn="....|x...|....|x...", oh="..a.|..a.|..a.|..a.", ch="xx.x|xx.x|xx.x|xx.x")

# ---------------------------------------------------------------------------------------
category("Electro and Synthwave")
P("Electro Funk",          bd="x...|...x|..x.|....", sn="....|a...|....|a...", ch="x.xx|x.xx|x.xx|x.xx")
P("808 Electro",           bd="a...|....|..x.|..x.", sn="....|a...|....|a...", d2="....|...x|....|.x..", ch="xxxx|xxxx|xxxx|xxxx")
P("Miami Bass",            bd="a...|....|..a.|....", sn="....|a...|....|a...", ch="x.xx|x.xx|x.xx|x.xx", oh="....|....|....|..x.")
P("Synthwave Drive",       bd="x...|x...|x...|x...", sn="....|a...|....|a...", ch="x.x.|x.x.|x.x.|x.x.")
P("Outrun",                bd="x...|..x.|x...|..x.", sn="....|a...|....|a...", ch="xxxx|xxxx|xxxx|xxxx")
P("Darksynth",             bd="x.x.|..x.|x.x.|..x.", sn="....|a...|....|a...", ch="xxxx|xxxx|xxxx|xxxx", d1="....|....|....|..xx")
P("Retrowave Gated",       bd="x...|....|x...|....", sn="....|a...|....|a...", d1="....|....|....|.x.x", ch="x.x.|x.x.|x.x.|x.x.")
P("Electro Breaks",        bd="x..x|....|..x.|.x..", sn="....|a...|....|a...", ch="xxxx|xxxx|xxxx|xxxx", oh="..x.|....|..x.|....")
P("Freestyle",             bd="x..x|..x.|x..x|..x.", sn="....|a...|....|a...", ch="xxxx|xxxx|xxxx|xxxx", d2="....|....|....|..x.")
P("Robot Funk",            bd="x...|..x.|..x.|x...", sn="....|a...|....|a..x", ch="x.x.|x.x.|x.x.|x.x.", d1="...x|....|...x|....")
P("Synthpop",              bd="x...|..x.|x...|....", sn="....|a...|....|a...", ch="x.x.|x.x.|x.x.|x.x.", oh="....|....|....|..x.")
P("New Wave",              bd="x...|x...|x...|x...", sn="....|a...|....|a...", ch="xxxx|xxxx|xxxx|xxxx")
P("Italo Electro",         bd="x...|x...|x...|x...", sn="....|a...|....|a...", ch="..x.|..x.|..x.|..x.", d1="x..x|..x.|x..x|..x.")
P("Dreamwave",             bd="x...|....|..x.|....", sn="....|a...|....|a...", ch="x.x.|x.x.|x.x.|x.x.", oh="....|..x.|....|..x.")

# ---------------------------------------------------------------------------------------
category("Funk and Soul")
P("Funk Ghost Notes",      bd="x...|..x.|..x.|.x..", sn=".g.g|a.gg|.g.g|a..g", ch="x.x.|x.x.|x.x.|x.x.", oh="....|....|....|..x.")
P("Soul Shuffle",          bd="x...|....|x..x|....", sn="....|a..g|....|a..g", ch="x..x|x..x|x..x|x..x")
P("Neo Soul Pocket",       bd="x...|...x|..x.|....", sn="....|a...|..g.|a..g", ch="x.xg|x.xg|x.xg|x.xg")
P("Linear Funk",           bd="x...|..x.|.x..|..x.", sn="..g.|a..g|..g.|a...", ch=".x.x|.x..|x..x|.x.x")

# ---------------------------------------------------------------------------------------
category("Techno")
P("Detroit Techno",        bd="x...|x...|x...|x...", sn="....|x...|....|x...", ch="xxxx|xxxx|xxxx|xxxx", oh="..x.|..x.|..x.|..x.")
P("Berlin Techno",         bd="a...|a...|a...|a...", d1="....|..x.|....|..x.", ch="..x.|..x.|..x.|..x.", oh="..x.|..x.|..x.|..x.")
P("Minimal Techno",        bd="x...|x...|x...|x...", d1="...x|....|..x.|....", ch="..x.|..x.|..x.|..x.")
P("Dub Techno",            bd="x...|x...|x...|x...", d1="....|..x.|....|...x", ch="..x.|..x.|..x.|..x.", oh="..g.|....|..g.|....")
P("Hard Techno",           bd="a...|a...|a...|a..x", sn="....|x...|....|x...", ch="xxxx|xxxx|xxxx|xxxx", oh="..a.|..a.|..a.|..a.")
P("Acid Techno",           bd="x...|x...|x...|x...", sn="....|x...|....|x...", ch="xxax|xxax|xxax|xxax")
P("Industrial Techno",     bd="a..x|a...|a..x|a...", sn="....|x...|....|x...", d1="..x.|....|..x.|..x.", ch="xxxx|xxxx|xxxx|xxxx")
P("Peak Time",             bd="a...|a...|a...|a...", sn="....|x...|....|x...", ch="x.xx|x.xx|x.xx|x.xx", oh="..x.|..x.|..x.|..x.")
P("Hypnotic Rumble",       bd="x.gg|x.gg|x.gg|x.gg", ch="..x.|..x.|..x.|..x.", d1="....|...x|....|.x..")
P("Broken Techno",         bd="x...|..x.|..x.|x...", sn="....|x...|....|x...", ch="xxxx|xxxx|xxxx|xxxx")
P("Techno Rolling Hats",   bd="x...|x...|x...|x...", ch="xxxx|xxxx|xxxx|xx2x", oh="..x.|..x.|..x.|..x.")
P("Schranz",               bd="a..x|a..x|a..x|a..x", sn="....|x...|....|x...", ch="xxxx|xxxx|xxxx|xxxx", d1="..x.|..x.|..x.|..x.")
P("Melodic Techno",        bd="x...|x...|x...|x...", d1="....|x...|....|x...", ch="..x.|..x.|..x.|..x.", oh="....|....|....|..x.")

# ---------------------------------------------------------------------------------------
category("Industrial")
P("EBM Stomp",             bd="x.x.|x.x.|x.x.|x.x.", sn="....|a...|....|a...", ch="x.x.|x.x.|x.x.|x.x.")
P("Industrial Clank",      bd="a...|..x.|a...|..x.", sn="....|a...|....|a...", d1="x..x|..x.|x..x|..x.", d2="..x.|....|..x.|x...")
P("Machine Shop",          bd="x...|x...|x...|x...", sn="....|a..x|....|a..x", d1="..x.|..x.|..x.|..x.", ch="xxxx|xxxx|xxxx|xxxx")
P("Power Noise",           bd="a.x.|a.x.|a.xx|a.x.", sn="....|a...|....|a.a.", ch="xxxx|xxxx|xxxx|xxxx")
P("Body Music",            bd="x...|x...|x...|x...", sn="....|a...|....|a...", d1="...x|...x|...x|...x", ch="..x.|..x.|..x.|..x.")
P("Factory March",         bd="a...|x...|a...|x...", sn="....|a...|..x.|a...", d1="x.x.|....|x.x.|....")
P("Rivet Gun",             bd="x...|x...|x...|x...", sn="....|a...|....|a...", d1="3...|3...|3...|4...", ch="..x.|..x.|..x.|..x.")
P("Steel Mill",            bd="a...|...x|..x.|....", sn="....|a...|....|a...", d2="x.x.|x.x.|x.x.|[xxx].x.", ch="xxxx|xxxx|xxxx|xxxx")

# ---------------------------------------------------------------------------------------
category("Dark Ambient")
P("Distant Pulse",         bd="x...|....|....|....", d1="....|....|..g.|....")
P("Cavern Drips",          d1="g...|....|..g.|....", d2="....|..g.|....|...g", ch="....|x...|....|....")
P("Slow Dread",            bd="a...|....|....|....", sn="....|....|x...|....", d2="....|....|....|..g.")
P("Ritual",                bd="x...|....|x...|....", d1="....|x...|....|..g.", d2="..g.|....|..g.|x...")
P("Sparse Toms",           d1="x...|....|....|..g.", d2="....|..x.|....|....", oh="....|....|x...|....")
P("Heartbeat",             bd="x..g|....|....|....")

# ---------------------------------------------------------------------------------------
category("Ambient and Cinematic")
P("Cinematic Build",       bd="a...|....|a...|....", sn="....|....|....|xxxx", d1="x.x.|x.x.|x.x.|x.x.", d2="....|x...|....|x...")
P("Epic Toms",             bd="a...|..x.|a...|..x.", d1="x.xx|x...|x.xx|x...", d2="....|x.x.|....|x.xx")
P("Ambient Pulse",         bd="x...|....|x...|....", ch="g.g.|g.g.|g.g.|g.g.", oh="....|....|....|..g.")
P("Trailer Hits",          bd="a...|....|....|....", sn="a...|....|....|....", d1="a...|....|..x.|x...", d2="....|....|....|..xx")

# ---------------------------------------------------------------------------------------
category("Drum and Bass")
P("Two Step DnB",          bd="x...|....|..x.|....", sn="....|a...|....|a...", ch="x.x.|x.x.|x.x.|x.x.", oh="....|....|....|..x.")
P("Amen Roller",           bd="x.x.|....|..xx|....", sn="....|a..g|.g..|a..g", ch="xxxx|xxxx|xxxx|xxxx")
P("Liquid DnB",            bd="x...|....|..x.|....", sn="....|a...|....|a..g", ch="x.xg|x.xg|x.xg|x.xg", oh="..x.|....|....|....")
P("Neurofunk",             bd="x...|....|..x.|...x", sn="....|a...|....|a...", ch="x.xx|x.xx|x.xx|x.x.", oh="....|....|....|...x")
P("Jump Up", KICK_SNARE,   bd="x...|....|x.x.|....", sn="....|a...|....|a..g")
P("Jungle Break",          bd="x.x.|....|..x.|.x..", sn="....|a.gg|.g..|a.g3", ch="x.x.|x.x.|x.x.|x.x.")
P("Halftime DnB",          bd="x...|....|...x|....", sn="....|....|a...|....", ch="x.xx|x.xx|x.xx|x.xx")
P("Techstep",              bd="x...|....|..x.|....", sn="....|a...|....|a...", d1="...x|....|....|.x..", ch="xxxx|xxxx|xxxx|xxxx")

# ---------------------------------------------------------------------------------------
category("Hip Hop and Trap")
P("Boom Bap",              bd="x...|...x|..x.|....", sn="....|a...|....|a...", ch="x.x.|x.x.|x.x.|x.x.")
P("Boom Bap Swing", KICK_SNARE, bd="x..x|....|..x.|.x..", sn="....|a...|....|a..g")
P("Trap Hats",             bd="x...|....|..x.|....", sn="....|....|a...|....", ch="xxxx|xxxx|x3xx|xx4x")
P("Trap Rolls",            bd="x...|...x|....|..x.", sn="....|....|a...|....", ch="x.x.|x.x.|x.3.|[xxxxxx]4x.")
P("Drill",                 bd="x...|....|..x.|....", sn="....|..x.|....|..x.", ch="x..x|..x.|x..3|..x.")
P("Lo-Fi Hip Hop",         bd="x...|..x.|.x..|....", sn="....|a...|....|a..g", ch="x.xg|x.xg|x.xg|x.xg")
P("G-Funk",                bd="x...|...x|x.x.|....", sn="....|a...|....|a...", ch="xxxx|xxxx|xxxx|xxxx", oh="....|....|....|..x.")
P("Crunk", KICK_SNARE,     bd="a...|..a.|a...|....", sn="....|a...|....|a...")
P("West Coast",            bd="x...|..x.|x..x|....", sn="....|a...|....|a...", ch="x.xx|x.xx|x.xx|x.xx")
P("East Coast", KICK_SNARE, bd="x..x|....|x.x.|....", sn="....|a...|....|a...")
P("Phonk",                 bd="x...|...x|..x.|....", sn="....|a...|....|a...", d2="x.xx|x.xx|x.xx|x.xx")
P("Memphis",               bd="x..x|..x.|x...|....", sn="....|a...|....|a...", ch="x.x.|x.x.|xxxx|xxxx")

# ---------------------------------------------------------------------------------------
category("Reggae and Dub")
P("One Drop",              bd="....|....|x...|....", sn="....|....|x...|....", ch="x.x.|x.x.|x.x.|x.x.")
P("Steppers",              bd="x...|x...|x...|x...", sn="....|....|x...|....", ch="..x.|..x.|..x.|..x.")
P("Rockers",               bd="x...|....|x...|....", sn="....|x...|....|x...", ch="x.xx|x.xx|x.xx|x.xx")
P("Dub Echo",              bd="....|....|x...|....", sn="....|....|x...|..g.", ch="x..x|x..x|x..x|x..x", oh="....|....|....|...g")
P("Ska",                   bd="x...|....|x...|....", sn="....|x...|....|x...", ch="..x.|..x.|..x.|..x.")
P("Rocksteady",            bd="....|....|x...|....", sn="....|x...|....|x...", ch="..x.|..x.|..x.|..x.")
P("Dancehall",             bd="x...|..x.|x...|..x.", sn="...x|..x.|...x|..x.", ch="x.x.|x.x.|x.x.|x.x.")
P("Roots Dub",             bd="....|....|x...|....", sn="....|....|x...|....", d1="....|....|....|..[gg]x", ch="x.x.|x.x.|x.x.|x.x.")

# ---------------------------------------------------------------------------------------
category("Rock and Pop")
P("Rock Eighths",          bd="x...|....|x.x.|....", sn="....|a...|....|a...", ch="x.x.|x.x.|x.x.|x.x.")
P("Pop Four",              bd="x...|..x.|x...|....", sn="....|a...|....|a...", ch="x.x.|x.x.|x.x.|x.x.")
P("Punk", KICK_SNARE,      bd="x.x.|x.x.|x.x.|x.x.", sn="..x.|..x.|..x.|..x.")
P("Half-Time Rock",        bd="x...|...x|..x.|....", sn="....|....|a...|....", oh="x.x.|x.x.|x.x.|x.x.")
P("Ballad",                bd="x...|....|..x.|....", sn="....|x...|....|x...", ch="x.x.|x.x.|x.x.|x.x.")

# ---------------------------------------------------------------------------------------
category("Pattern Studies")
P("Linear Study",          bd="x...|..x.|....|.x..", sn="..x.|x...|..x.|x..g", ch=".x.x|...x|x..x|..x.")
P("Three Over Four", KICK_SNARE, bd="x..x|..x.|.x..|x..x", sn="....|a...|....|a...")
P("Displaced Backbeat", KICK_SNARE, bd="x...|....|x...|....", sn="....|.a..|....|.a..")
P("Ghost Note Study", KICK_SNARE, bd="x...|....|x.x.|....", sn="gggg|aggg|gggg|aggg")

# ---------------------------------------------------------------------------------------
category("Drum Rolls")
P("Snare Roll Build", KICK_SNARE, bd="x...|x...|x...|x...", sn="x.x.|xxxx|3333|4444")
P("Tom Roll",              d1="xxxx|xxxx|....|....", d2="....|....|xxxx|xxxa")
P("Ratchet Roll", KICK_SNARE, bd="a...|....|....|....", sn="2222|3333|4444|6666")
P("Roll Crescendo", KICK_SNARE, bd="x...|....|x...|....", sn="gggg|gggg|xxxx|aaaa")

# ---------------------------------------------------------------------------------------
category("Endings")
P("Big Ending",            bd="a...|....|a...|a...", sn="....|xxxx|....|a...", d1="....|....|xx..|....", d2="....|....|..xx|....", oh="a...|....|....|a...")
P("Stop Ending", KICK_SNARE, bd="a...|....|....|....", sn="a...|....|....|....")

# ---------------------------------------------------------------------------------------
category("Glitch and IDM")
P("Glitch Stutter",        bd="x...|..2.|x...|....", sn="....|a...|..3.|a...", ch="x.x.|x.[xg]x|x.x.|4.x.")
P("IDM Broken",            bd="x..x|....|.x..|x...", sn="....|a..g|....|.a..", ch="x.[xx]x|..x.|x.x[ggx]|..x.")
P("Micro Edits",           bd="x...|...[xg]|..x.|....", sn="....|a...|....|a[gx]..", ch="xxxx|[xg]x.x|xxxx|x[gg]xx")
P("Drill and Bass",        bd="x.x.|...x|..x.|.x..", sn="....|a.g3|.g..|a.48", ch="xxxx|xxxx|xxxx|xxxx")
P("Skittering Hats",       bd="x...|....|..x.|....", sn="....|a...|....|a...", ch="x3x.|x[xgx]x2|x.3x|[gxg]x4.")
P("Bitcrush Bounce",       bd="x..x|..x.|x...|..x.", sn="....|a...|....|a..2", ch="..x.|..x.|..x.|..[xx].")
P("Clicks and Cuts",       d1="x..g|..x.|.g..|x...", d2="..x.|.g..|x..g|..x.", ch="g.g.|g.g.|g.g.|g.g.")
P("Granular Groove",       bd="x...|[xg]...|x.x.|....", sn="....|a...|....|a[ggg]..", ch="[gxg].x.|x.x.|[gxg].x.|x.x.")
P("Off-Grid",              bd="x...|.x..|...x|....", sn="...a|....|.a..|....", ch=".x..|x..x|..x.|.x.x")
P("Stutter Kick",          bd="3...|x...|2.x.|4...", sn="....|a...|....|a...", ch="..x.|..x.|..x.|..x.")
P("Fractured",             bd="x..[xx]|....|.x..|x...", sn="...g|a...|..g.|[ax].g.", d1="....|...x|....|...x", ch="x.x.|.x.x|x..x|.x..")
P("Ratchet Cascade",       bd="x...|....|x...|....", sn="....|a...|....|a...", ch="2...|3...|4...|[xxxxxx]...", oh="....|....|....|..x.")
P("Buffer Overflow",       bd="x.x.|xxxx|x.x.|9...", sn="....|a...|....|a...", ch="xxxx|xxxx|xxxx|xxxx")
P("Glitch Hop",            bd="x...|..x.|..x.|....", sn="....|a...|....|a.[gx].", ch="x.xx|x.2x|x.xx|x.[xgx]x")
P("Scatter",               bd="x...|..x.|....|.x..", sn="..g.|a...|.g..|a..g", d1="....|.[gg]..|....|..x.", ch="x.[xg].|x..x|.x[gx].|x.x.")
P("Digital Rain",          bd="x...|....|..x.|....", ch="g[gg]g.|g.[ggg]g|.g.g|[gx]g.g", oh="....|..x.|....|....", sn="....|a...|....|a...")


# ---------------------------------------------------------------------------------------
def count_row_steps(text):
    """Steps in a strict row text, or -1 (the rule the plug-in applies to project rows)."""
    if len(text.encode("utf-8")) > 256:
        return -1
    steps, i = 0, 0
    while i < len(text):
        c = text[i]
        if c == "[":
            end = text.find("]", i + 1)
            if end < 0 or end == i + 1 or end - i - 1 > 9:
                return -1
            if any(ch not in ".xXgGaA" for ch in text[i + 1:end]):
                return -1
            i = end + 1
        elif c in ".xXgGaA23456789":
            i += 1
        else:
            return -1
        steps += 1
    return steps


def build():
    problems = []
    seen = set()
    out = []

    for cat, name, tags, rows in patterns:
        identity = (name.strip().lower(), cat.strip().lower())
        if identity in seen:
            problems.append(f"{cat} / {name}: identity used twice")
        seen.add(identity)

        unknown = set(rows) - {k for k, _ in ROW_KEYS}
        if unknown:
            problems.append(f"{cat} / {name}: unknown rows {sorted(unknown)}")

        instruments = {}
        for key, json_key in ROW_KEYS:
            if key in rows:
                text = rows[key].replace("|", "")
                if count_row_steps(text) != 16:
                    problems.append(f"{cat} / {name} {json_key}: {count_row_steps(text)} steps in {rows[key]!r}")
                instruments[json_key] = text

        if not 1 <= len(instruments) <= 6:
            problems.append(f"{cat} / {name}: {len(instruments)} rows")

        entry = {"name": name, "section": cat}
        if tags:
            entry["tags"] = tags
        entry["instruments"] = instruments
        out.append(entry)

    order = []
    for cat, _, _, _ in patterns:
        if not order or order[-1][0] != cat:
            order.append([cat, 0])
        order[-1][1] += 1
    if [tuple(c) for c in order] != CATEGORIES:
        problems.append("categories or counts differ:\n  " + "\n  ".join(f"{c}: {n}" for c, n in order))

    return out, problems


def main():
    out, problems = build()
    if problems:
        print("\n".join(problems), file=sys.stderr)
        return 1

    target = os.path.join(os.path.dirname(__file__), "..", "..", "resources", "patterns.json")
    text = json.dumps(out, indent=2, ensure_ascii=False) + "\n"

    if "--check" in sys.argv[1:]:
        with open(target, encoding="utf-8") as f:
            if f.read() != text:
                print(f"{os.path.normpath(target)} differs from this table: run without --check", file=sys.stderr)
                return 1
        print("resources/patterns.json matches its table")
        return 0

    with open(target, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)

    tagged = sum(1 for p in out if "tags" in p)
    print(f"wrote {len(out)} patterns ({tagged} tagged) to {os.path.normpath(target)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
