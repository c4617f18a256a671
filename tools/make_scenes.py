#!/usr/bin/env python3
"""Writes the game's scene data: the build list, the start scene (pages, shop, wallet, settings,
audio), the thirty level scenes of the level table (LEVEL_ROWS) and the templates they place
(runner, contestant, student, bullet, ball, coin, floating text).

The output is checked in beside this script; the build does not run it. Run it from anywhere:

    python3 tools/make_scenes.py          # writes assets/scenes and assets/templates
    python3 tools/make_scenes.py --table  # also prints each level's figures
    python3 tools/plot_levels.py          # after a change to the table: docs/levels.md's curve

Sprites and sounds are referenced by the names the asset generators write (assets/sprites,
assets/sounds). A missing file is left out (the object keeps its plain colour) and reported, so the
scenes always load.

Every level is checked here before it is written (see CheckLevel): a careful player who runs only
while the board reads "GREEN LIGHT" needs 20 to 58 s to reach the finish, the clock leaves them
the share of it the curve asks, a player who holds the screen from the start cannot reach it
before the first red phase catches them, and from level STEERING_FROM an obstacle stands in the
running line. docs/levels.md describes the curve.
"""
import json
import math
import os
import random
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
ASSETS = os.path.join(ROOT, "assets")
MISSING = set()

# ---- the runner's tuning, shared by every level (world units, seconds) ----------------------------
RUN_SPEED = 5.0      # normal forward speed
FAST_SPEED = 8.0     # speed during an energy boost
BOOST_TIME = 2.0     # length of a boost
CORRIDOR = 4.5       # the runner's lateral corridor is [-CORRIDOR, CORRIDOR]
FLIP = 0.4           # a board flip; the board's text changes when it ends
GRACE = 1.0          # a red phase shows this long before the runner is watched
GUN_HEIGHT = 12.0    # the guns' height on their towers beside the board

# ---- the skins of the shop, one runner model each ----------------------------------------------
# Every skin, a first start's (skin 0) as much as a bought one, is far in hue from the crowd's green
# ("#1f8f6a"), so the runner stands out among the contestants from the first second.
SKIN_COLOURS = ["#ff3d7f", "#e84545", "#3b8bea", "#ffc21a", "#9a5cd6", "#ff8a1f", "#4a3fd6", "#f06bb0"]
SKIN_TRIMS = ["#ffffff", "#2b2b2b", "#ffd23f", "#3a2a1a", "#ffe066", "#2b4c7e", "#dcdcff", "#6a2c8c"]
SKIN_PRICES = [0, 150, 300, 500, 750, 1000, 1500, 2000]
SKIN_TONE = "#f2c9a0"

# ---- the levels --------------------------------------------------------------------------------
# One row a level: the knobs of its difficulty. The places of what stands on the course are drawn
# from them by Placements (seeded by the level's number, so the same table always makes the same
# scenes).
#   length  start line (z 0) to the finish line      green, red  the light's phase lengths
#   spare   share of the clock left to a careful player at the finish (the clock is made from it)
#   crowd   contestants; dead: [min, max) of the draw per red phase (k - 1 contestants are shot)
#   line    obstacles in the running line (a runner that never steers runs into the first one)
#   side    obstacles off the line, narrowing the room to steer in
#   energy  energy items, off the line from level 4 on (steering to them pays)
#   walkers walking students, crossing at `walk` units a second
#   cannons, flames  beside the course, guarding the outer lanes
#   xc, xf  more cannons and flame guns, these across the running line (from level CROSSING_FROM):
#           a cannon rolling its balls across the course, a flame gun burning over all of it but
#           the far crowd's lanes; a runner has to time its way past them
# The curve: levels 1 to 3 teach the light (long greens, no obstacle in the line, a clock with
# plenty to spare); level 4 puts students in the line; from level 5 an obstacle stands in the line
# in every level, so a runner has to steer; from level 6 the clock matters (a careful player keeps
# 13 to 20 % of it). The light keeps a rhythm: a level of short greens comes after one of long ones.
LEVEL_ROWS = [
    # length green red spare crowd dead line side energy walkers walk cannons flames layout xc xf
    (80, 4.5, 2.5, .45, 15, (2, 3), 0, 3, 2, 1, 1.6, 0, 0, 0, 0, 0),
    (84, 4.2, 2.6, .42, 18, (2, 3), 0, 4, 2, 2, 1.8, 1, 0, 0, 0, 0),
    (88, 4.0, 2.8, .38, 22, (2, 4), 0, 5, 2, 2, 2, 1, 1, 0, 0, 0),
    (92, 3.8, 3.0, .32, 26, (2, 4), 0, 5, 3, 3, 2, 2, 1, 0, 0, 0),
    (94, 4.4, 2.6, .27, 28, (3, 5), 1, 4, 3, 3, 2.2, 2, 2, 0, 0, 0),
    (98, 3.0, 3.0, .20, 30, (3, 5), 2, 4, 3, 3, 2.2, 2, 2, 0, 0, 0),
    (104, 4.6, 3.4, .13, 32, (3, 5), 2, 5, 3, 3, 2.2, 2, 2, 0, 0, 0),
    (100, 2.6, 2.6, .18, 34, (3, 5), 2, 5, 3, 4, 2.4, 3, 2, 0, 0, 0),
    (108, 3.8, 2.4, .13, 36, (3, 6), 3, 5, 3, 4, 2.4, 3, 3, 0, 0, 0),
    (110, 3.2, 3.6, .12, 38, (3, 6), 3, 5, 3, 4, 2.4, 3, 3, 0, 0, 0),
    (114, 4.8, 3.0, .15, 40, (3, 6), 3, 6, 3, 4, 2.5, 3, 3, 0, 0, 1),
    (108, 2.4, 2.8, .243, 40, (4, 6), 3, 6, 3, 4, 2.5, 3, 3, 0, 0, 1),
    (118, 3.6, 3.2, .076, 42, (4, 6), 4, 6, 3, 5, 2.5, 4, 3, 0, 0, 1),
    (120, 4.2, 2.6, .16, 44, (4, 7), 4, 6, 4, 5, 2.6, 4, 4, 1, 1, 1),
    (114, 2.6, 3.4, .192, 46, (4, 7), 4, 7, 4, 5, 2.6, 4, 4, 1, 0, 1),
    (124, 3.4, 2.8, .124, 48, (4, 7), 4, 7, 4, 5, 2.6, 4, 4, 1, 1, 1),
    (128, 4.6, 3.6, .082, 50, (4, 7), 5, 7, 4, 5, 2.7, 4, 4, 0, 1, 1),
    (118, 2.4, 2.6, .117, 50, (4, 8), 5, 7, 4, 6, 2.7, 5, 4, 0, 1, 1),
    (130, 3.8, 3.0, .161, 52, (5, 8), 5, 8, 4, 6, 2.7, 5, 5, 0, 1, 1),
    (132, 3.0, 3.4, .169, 54, (5, 8), 5, 8, 4, 6, 2.8, 5, 5, 1, 1, 1),
    (136, 4.8, 2.8, .285, 56, (5, 8), 6, 8, 4, 6, 2.8, 5, 5, 0, 1, 1),
    (124, 2.4, 3.0, .127, 56, (5, 8), 6, 6, 4, 6, 2.8, 5, 5, 2, 1, 1),
    (138, 3.6, 2.6, .151, 58, (5, 9), 6, 8, 5, 7, 2.9, 6, 5, 0, 1, 1),
    (140, 4.2, 3.4, .177, 58, (5, 9), 6, 8, 5, 7, 2.9, 6, 6, 0, 1, 1),
    (132, 2.6, 3.2, .169, 60, (5, 9), 7, 6, 5, 7, 2.9, 6, 6, 4, 1, 1),
    (144, 3.4, 2.8, .188, 60, (6, 9), 7, 8, 5, 7, 3, 6, 6, 3, 1, 2),
    (146, 4.6, 3.6, .185, 60, (6, 10), 7, 8, 5, 8, 3, 6, 6, 0, 1, 2),
    (136, 2.4, 2.8, .181, 60, (6, 10), 7, 7, 5, 8, 3, 7, 6, 6, 1, 1),
    (150, 3.8, 3.2, .195, 60, (6, 10), 8, 8, 5, 8, 3, 7, 7, 0, 1, 2),
    (152, 3.2, 3.0, .201, 60, (6, 10), 8, 8, 5, 8, 3, 7, 7, 5, 1, 1),
]
STEERING_FROM = 5   # the first level with an obstacle in the running line
LINE_HALF_WIDTH = 0.9   # an obstacle's half width and the runner's: nearer x 0, a straight run hits it
TIGHT_FROM = 6      # the first level whose clock leaves 10 to 25 % to spare
# Every few levels the course changes its look: ground, sky and the bend of the world.
THEMES = [
    dict(ground="#7cc46a", sky="#a8dcff", curvature=(0, 0.4, 0), distance=0),
    dict(ground="#93c26a", sky="#ffd9a8", curvature=(0.3, 0.8, 0), distance=8),
    dict(ground="#d9c27a", sky="#ffc4a0", curvature=(-0.4, 1.0, 0), distance=10),
    dict(ground="#c9a56a", sky="#d7b4ff", curvature=(0.6, 1.2, 0), distance=12),
    dict(ground="#8fb0c9", sky="#3a4a7a", curvature=(-0.8, 1.4, 0), distance=15),
    dict(ground="#86c96e", sky="#9fd6ff", curvature=(0.5, 1.3, 0), distance=14),
]
LEVEL_SEED = 2027   # the placements' seed, with the level's number and its layout
OBSTACLE_GAP = 8.0  # the least room along the course between two obstacles
LATE = 1.0          # seconds of running a careful player may lose on the way
CROSSING_FROM = 11  # the first level with a cannon or a flame gun across the running line
CROSSING_ROOM = 3.0 # the least room along the course between a crossing and anything else
FLAME_DEPTH = 1.0   # a flame's depth along the course
RUNNER_RADIUS = 0.35
BALL_RADIUS = 0.3
BALL_SPEED = 6.0    # a crossing cannon's ball, rolling (its push over its mass)
BALL_MASS = 2.0
WATCH_MARGIN = 0.3  # seconds a careful player keeps clear of a flame's or a ball's passing
BLIND_CHANCE = 0.6  # the most a crossing level lets a runner who does not watch through unhit


def Placements(n, row):
    """Where a level's obstacles, energy items, students, cannons and flame guns stand. The obstacles
    take one beat each of the course from z 14 (room to start running) to 8 short of the finish,
    dealt out in a shuffled order, at least OBSTACLE_GAP apart so a runner can always steer from one
    side of the line to the other between two of them; energy items lie between obstacles, students
    cross anywhere."""
    (length, green, red, spare, crowd, dead, line, side, energy, walkers, walk, cannons, flames, layout,
     xc, xf) = row
    rng = random.Random(LEVEL_SEED * 100 + n + 1000 * layout)
    kinds = ["line"] * line + ["side"] * side
    rng.shuffle(kinds)
    # The first beat is never an obstacle in the line: the runner needs a few steps to learn its turn.
    if kinds and kinds[0] == "line":
        k = next((i for i, kind in enumerate(kinds) if kind != "line"), 0)
        kinds[0], kinds[k] = kinds[k], kinds[0]
    first, last = 14.0, length - 8.0
    beat = (last - first) / max(len(kinds), 1)
    assert beat >= OBSTACLE_GAP, f"level {n}: {len(kinds)} obstacles leave {beat:.1f} between them"
    out = dict(obstacles=[], energy=[], students=[], cannons=[], flames=[], xcannons=[], xflames=[])
    for i, kind in enumerate(kinds):
        z = round(first + beat * (i + 0.5) + rng.uniform(-0.1, 0.1) * beat, 1)
        side_sign = rng.choice((-1, 1))
        if kind == "line":
            # Squarely in the line: a runner going straight (|x| < 0.9) meets it.
            out["obstacles"].append((round(rng.uniform(-0.3, 0.3), 1), z))
        else:
            # Beside the line, closing one side of it.
            out["obstacles"].append((round(side_sign * rng.uniform(1.8, 2.4), 1), z))
    gaps = rng.sample(range(len(kinds) + 1), min(energy, len(kinds) + 1))
    for k, gap in enumerate(sorted(gaps)):
        z = first + beat * gap if gap < len(kinds) else last
        # On the line in the first levels; from the fourth a step or so aside.
        x = 0.0 if n < 4 and k == 0 else rng.choice((-1, 1)) * rng.uniform(1.1, 1.6)
        out["energy"].append((round(x, 1), round(max(first, min(last, z)), 1)))
    for k in range(walkers):
        out["students"].append((round(first + (last - first) * (k + rng.uniform(0.2, 0.8)) / walkers, 1), walk))
    span = length - 20.0
    for i in range(cannons):
        out["cannons"].append(((-1) ** i, round(20 + span * (i + 0.5) / cannons, 1)))
    for i in range(flames):
        out["flames"].append(((-1) ** (i + 1), round(16 + span * (i + 0.5) / flames, 1),
                              round(rng.uniform(1.2, 1.8), 1), round(rng.uniform(1.6, 2.6), 1)))
    # Across the line: each where it stands farthest from every obstacle, energy item and other
    # crossing (a runner waiting for one has room to stand, and is not steering round a box then),
    # in the course's middle stretch so the runner has seen the light a few times first.
    taken = [z for _, z in out["obstacles"] + out["energy"]]
    for kind in ["flame"] * xf + ["cannon"] * xc:
        spots = [first + 10 + 0.5 * k for k in range(int((last - first - 14) / 0.5))]
        z = max(spots, key=lambda z: (min(abs(z - t) for t in taken), -z))
        assert min(abs(z - t) for t in taken) >= CROSSING_ROOM, f"level {n}: no room for a crossing {kind}"
        taken.append(z)
        side = rng.choice((-1, 1))
        if kind == "flame":
            out["xflames"].append((side, z, round(rng.uniform(1.4, 2.0), 1), round(rng.uniform(1.8, 2.4), 1)))
        else:
            out["xcannons"].append((side, z, round(rng.uniform(1.8, 2.4), 1)))
    return out


def CrossingWait(lv, speed=RUN_SPEED):
    """Seconds a careful player waits, on average, at the level's crossings: at a flame gun while it
    burns and until its pause leaves time to cross, at a cannon while its ball rolls through the
    lane; arriving at any moment of their cycles. Also the chance that a player who does not watch
    them (runs on green and through) gets past every one unhit."""
    wait, blind = 0.0, 1.0
    for _, _, fire, hold in lv["xflames"]:
        cycle = fire + hold
        crossing = (FLAME_DEPTH + 2 * RUNNER_RADIUS) / speed
        blocked = min(cycle, fire + crossing + 2 * WATCH_MARGIN)
        wait += blocked * blocked / (2 * cycle)
        blind *= 1 - min(1.0, (fire + crossing) / cycle)
    for _, _, rate in lv["xcannons"]:
        crossing = 2 * (RUNNER_RADIUS + BALL_RADIUS) / speed
        sweep = 2 * (RUNNER_RADIUS + BALL_RADIUS) / BALL_SPEED
        blocked = min(rate, crossing + sweep + 2 * WATCH_MARGIN)
        wait += blocked * blocked / (2 * rate)
        blind *= 1 - min(1.0, (crossing + sweep) / rate)
    return wait, blind


def Level(n, row):
    """A level's figures, as LevelScene and CheckLevel read them."""
    length, green, red, spare, crowd, dead, *_ = row
    lv = dict(length=length, green=green, red=red, spare=spare, contestants=crowd, dead=dead)
    lv.update(Placements(n, row))
    lv.update(THEMES[(n - 1) // 5 % len(THEMES)])
    lv["wait"], lv["blind"] = CrossingWait(lv)
    lv["expected"] = ExpectedTime(lv, late=lv["wait"])
    # The clock leaves `spare` of it to a careful player who loses a second on the way.
    lv["clock"] = int(math.ceil(ExpectedTime(lv, late=LATE + lv["wait"]) / (1 - spare)))
    return lv


# ---- small builders ---------------------------------------------------------------------------
def sprite(name):
    if os.path.exists(os.path.join(ASSETS, "sprites", name)):
        return "sprites/" + name
    MISSING.add("sprites/" + name)
    return None


def sound(name):
    if os.path.exists(os.path.join(ASSETS, "sounds", name)):
        return "sounds/" + name
    MISSING.add("sounds/" + name)
    return None


def C(type_, enabled=True, **fields):
    c = {"type": type_}
    if not enabled:
        c["enabled"] = False
    if fields:
        c["fields"] = {k: v for k, v in fields.items() if v is not None or k in ("sprite",)}
        # A sprite that is not there yet leaves the field out rather than naming a missing file.
        if c["fields"].get("sprite", "") is None:
            del c["fields"]["sprite"]
    return c


def O(name, pos=None, comps=None, children=None, tag=None, active=True, rot=None, scale=None):
    o = {"name": name}
    if tag:
        o["tag"] = tag
    if not active:
        o["active"] = False
    if pos is not None:
        o["position"] = [round(float(v), 3) for v in pos]
    if rot is not None:
        o["rotation"] = [round(float(v), 3) for v in rot]
    if scale is not None:
        o["scale"] = [round(float(v), 3) for v in scale]
    if comps:
        o["components"] = comps
    if children:
        o["children"] = children
    return o


def Mesh(name, mesh, colour, pos=(0, 0, 0), scale=(1, 1, 1), rot=None, comps=None, children=None, active=True):
    return O(name, pos, [C("MeshRenderer", mesh=mesh, color=colour)] + (comps or []), children,
             rot=rot, scale=scale, active=active)


def Call(target, component, op, arg=None):
    b = {"target": target, "component": component, "op": op}
    if arg is not None:
        b["arg"] = arg
    return b


def write(rel, data, compact=False):
    """Writes one scene data file; `compact` leaves out every space (the level scenes, thirty of
    them, go into the browser's download, and their table above is what one reads)."""
    path = os.path.join(ASSETS, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        if compact:
            json.dump(data, f, separators=(",", ":"))
        else:
            json.dump(data, f, indent=1)
        f.write("\n")


# ---- characters ---------------------------------------------------------------------------------
# The box figure: eleven bones under Armature, the spine first and the hips second in collection
# order (the ragdoll takes the second body as the hips). Each bone carries a collider, a kinematic
# rigid body and (but the spine) a joint to its parent bone, and a box mesh child for its look.
BONES = [
    # name, parent path (under Armature), local position, collider, mass, mesh size, mesh centre
    ("Spine", "", (0, 1.25, 0), ("box", (0.4, 0.5, 0.25), (0, 0, 0)), 15, (0.4, 0.5, 0.25), (0, 0, 0)),
    ("Hips", "Spine", (0, -0.35, 0), ("box", (0.36, 0.2, 0.24), (0, 0, 0)), 12, (0.36, 0.2, 0.24), (0, 0, 0)),
    ("UpperLeg.L", "Spine/Hips", (-0.1, -0.1, 0), ("capsule", 0.08, 0.44), 8, (0.14, 0.44, 0.14), (0, -0.22, 0)),
    ("LowerLeg.L", "Spine/Hips/UpperLeg.L", (0, -0.44, 0), ("capsule", 0.07, 0.36), 5, (0.12, 0.38, 0.12), (0, -0.18, 0)),
    ("UpperLeg.R", "Spine/Hips", (0.1, -0.1, 0), ("capsule", 0.08, 0.44), 8, (0.14, 0.44, 0.14), (0, -0.22, 0)),
    ("LowerLeg.R", "Spine/Hips/UpperLeg.R", (0, -0.44, 0), ("capsule", 0.07, 0.36), 5, (0.12, 0.38, 0.12), (0, -0.18, 0)),
    ("Head", "Spine", (0, 0.25, 0), ("box", (0.22, 0.25, 0.22), (0, 0.15, 0)), 5, (0.24, 0.26, 0.24), (0, 0.15, 0)),
    ("UpperArm.L", "Spine", (-0.28, 0.2, 0), ("capsule", 0.06, 0.28), 3, (0.1, 0.3, 0.1), (0, -0.14, 0)),
    ("LowerArm.L", "Spine/UpperArm.L", (0, -0.28, 0), ("capsule", 0.05, 0.26), 2, (0.09, 0.28, 0.09), (0, -0.13, 0)),
    ("UpperArm.R", "Spine", (0.28, 0.2, 0), ("capsule", 0.06, 0.28), 3, (0.1, 0.3, 0.1), (0, -0.14, 0)),
    ("LowerArm.R", "Spine/UpperArm.R", (0, -0.28, 0), ("capsule", 0.05, 0.26), 2, (0.09, 0.28, 0.09), (0, -0.13, 0)),
]


def Armature(root, shirt, trousers, extra=None):
    """The bone tree; `extra` maps a bone name to more children (skins, a number)."""
    extra = extra or {}
    nodes = {}
    for name, parent, pos, col, mass, msize, mcentre in BONES:
        if col[0] == "box":
            collider = C("BoxCollider", size=list(col[1]), center=list(col[2]))
        else:
            collider = C("CapsuleCollider", radius=col[1], height=col[2], center=[0, -col[2] / 2, 0], direction=1)
        comps = [collider, C("Rigidbody", mass=mass, isKinematic=True)]
        if parent:
            comps.append(C("CharacterJoint", connectedBody=f"{root}/Armature/{parent}", anchor=[0, 0, 0],
                           axis=[0, 1, 0], swingAxis=[1, 0, 0], lowTwistLimit=-20, highTwistLimit=20,
                           swing1Limit=40, swing2Limit=40))
        colour = SKIN_TONE if name.startswith(("Head", "LowerArm")) else (
            trousers if name.startswith(("Hips", "UpperLeg", "LowerLeg")) else shirt)
        kids = [Mesh("Mesh", "Box", colour, mcentre, msize)] + extra.get(name, [])
        nodes[name] = (parent, O(name, pos, comps, kids))
    for name, (parent, node) in list(nodes.items()):
        if parent:
            parent_node = nodes[parent.split("/")[-1]][1]
            parent_node.setdefault("children", []).append(node)
    return O("Armature", children=[nodes["Spine"][1]])


def RunnerTemplate():
    # The skins sit on the torso, so they follow it when the runner goes limp; skin 0 is the one
    # of a first start.
    skins = [Mesh(f"Skin{k}", "Box", SKIN_COLOURS[k], (0, 0.02, 0), (0.44, 0.54, 0.29), active=(k == 0),
                  children=[Mesh("Trim", "Box", SKIN_TRIMS[k], (0, -0.16, 0), (1.02, 0.14, 1.04)),
                            Mesh("Cap", "Box", SKIN_COLOURS[k], (0, 0.77, 0), (0.6, 0.2, 0.95))])
             for k in range(len(SKIN_COLOURS))]
    marker = Mesh("Marker", "Cone", "#ffe14d", (0, 1.15, 0), (0.25, 0.25, 0.25), rot=(180, 0, 0),
                  comps=[C("PositionAnimation", addToCurrentPosition=True, moveTo=[0, 0.15, 0], duration=0.5,
                           loops=-1, ease="InOutSine", loopType="Yoyo")])
    # A bright ring on the track under the runner's feet, gently pulsing: no contestant has one, so
    # the player's runner is found at a glance in the crowd. A dark rim keeps it clear of the sand.
    ring = O("Ring", (0, 0.05, 0), comps=[
        C("ScaleAnimation", scaleTo=[1.12, 1, 1.12], duration=0.6, loops=-1, ease="InOutSine", loopType="Yoyo")],
        children=[Mesh("Rim", "Cylinder", "#3a2a1a", (0, 0, 0), (1.5, 0.01, 1.5)),
                  Mesh("Band", "Cylinder", "#ffe14d", (0, 0.005, 0), (1.38, 0.01, 1.38)),
                  Mesh("Inner", "Cylinder", "#e8d9b5", (0, 0.01, 0), (0.98, 0.01, 0.98))])
    arm = Armature("Runner", "#dddddd", "#30343a", {"Spine": [O("Skins", children=skins)], "Head": [marker]})
    return O("Runner", tag="Player", comps=[
        C("CapsuleCollider", radius=0.3, height=1.8, center=[0, 0.9, 0], direction=1),
        C("Rigidbody", mass=60, isKinematic=False, useGravity=True, freezeRotationX=True, freezeRotationY=True,
          freezeRotationZ=True),
        C("Animator", controller="animation/runner.controller.json"),
        C("Regdolle", activeOnStart=False, collidersParent="Runner/Armature", animator="Runner", throwForce=4),
        C("PlayerMovment", animator="Runner", movingSpeed=RUN_SPEED, rotationSpeed=30, minAngle=-30, maxAngle=30,
          serveAmount=5, min=-CORRIDOR, max=CORRIDOR, slowTime=1, timeSpeedUp=BOOST_TIME, fastSpeed=FAST_SPEED,
          speedEffect="Runner/SpeedEffect", speedTrail="Runner/SpeedTrail", normalTrail="Runner/NormalTrail"),
        C("PlayerControlle", playerMovement="Runner", regdolle="Runner"),
        C("PlayerCharacters", skins=[f"Runner/Armature/Spine/Skins/Skin{k}" for k in range(len(SKIN_COLOURS))]),
        # A shot: the hit sound, a red flash over the screen and the camera punched in on the runner;
        # the finish line: a whistle and the camera turned onto the runner.
        C("OutcomeEffects", player="Runner", hitSound="Runner/HitSound", finishSound="Runner/FinishSound", flash="HUD/Flash",
          flashAlpha=0.55, flashSeconds=0.45, punchFieldOfView=38, punchSeconds=0.25, turnSeconds=0.5),
        # Footsteps while it runs, cut the moment the finger lets go, a skid as it stops; a trip,
        # a knock-down and an energy item each heard, and the energy meter filled by each item.
        C("RunnerFeedback", player="Runner", movement="Runner", footsteps="Runner/Sounds/Footsteps",
          skid="Runner/Sounds/Skid", energySound="Runner/Sounds/Energy", tripSound="Runner/Sounds/Trip",
          knockDownSound="Runner/Sounds/KnockDown"),
    ], children=[
        arm,
        ring,
        O("Sounds", children=[
            O("Footsteps", comps=[C("AudioSource", clip=sound("run_loop.ogg"), loop=True, volume=0.5)]),
            O("Skid", comps=[C("AudioSource", clip=sound("skid.ogg"), volume=0.6)]),
            O("Energy", comps=[C("AudioSource", clip=sound("energy.ogg"), volume=0.7)]),
            O("Trip", comps=[C("AudioSource", clip=sound("trip.ogg"), volume=0.8)]),
            O("KnockDown", comps=[C("AudioSource", clip=sound("knockdown.ogg"), volume=0.9)]),
        ]),
        O("HitSound", comps=[C("AudioSource", clip=sound("hit.ogg"), volume=0.9)]),
        O("FinishSound", comps=[C("AudioSource", clip=sound("whistle.ogg"), volume=0.8)]),
        Mesh("SpeedTrail", "Box", "#ffcc00", (0, 0.2, -0.45), (0.2, 0.06, 0.7), active=False),
        Mesh("NormalTrail", "Box", "#ffffff", (0, 0.02, -0.3), (0.3, 0.02, 0.4)),
        O("SpeedEffect", (0, 0.6, -0.3), [C("ParticleSystem", emissionRate=40, lifetime=0.4, speed=3, size=0.15,
                                             color="#ffdd33")], rot=(0, 180, 0), active=False),
    ])


def ContestantTemplate():
    # On the back of the shirt, the side the camera sees, just off its surface: small, and hidden
    # by whatever stands between it and the camera.
    number = O("Number", (0, 0.05, -0.135), [C("WorldText", text="", size=0.22, color="#ffffff")])
    arm = Armature("Contestant", "#1f8f6a", "#1f8f6a", {"Spine": [number]})
    return O("Contestant", comps=[
        C("CapsuleCollider", radius=0.3, height=1.8, center=[0, 0.9, 0], direction=1),
        C("Rigidbody", mass=60, isKinematic=False, useGravity=True, freezeRotationX=True, freezeRotationY=True,
          freezeRotationZ=True),
        C("Animator", controller="animation/contestant.controller.json"),
        C("Regdolle", activeOnStart=False, collidersParent="Contestant/Armature", animator="Contestant",
          throwForce=4),
        C("Characters", animator="Contestant", regdolle="Contestant", playerNumber="Contestant/Armature/Spine/Number",
          minMoveSpeed=3, maxMoveSpeed=4.6),
    ], children=[arm])


def StudentTemplate():
    arm = Armature("Student", "#f0a030", "#3a3f6a")
    return O("Student", tag="Student", comps=[
        C("BoxCollider", isTrigger=True, size=[0.7, 1.8, 0.7], center=[0, 0.9, 0]),
        C("Animator", controller="animation/contestant.controller.json"),
        C("Regdolle", activeOnStart=False, collidersParent="Student/Armature", animator="Student", throwForce=2),
        C("StudentsMovement", forwordDistance=2 * CORRIDOR + 1, duration=2),
        C("Students", regdolle="Student", movement="Student"),
    ], children=[arm])


def Templates():
    write("templates/runner.json", RunnerTemplate())
    write("templates/contestant.json", ContestantTemplate())
    write("templates/student.json", StudentTemplate())
    write("templates/bullet.json", O("Bullet", tag="bullet", scale=(0.15, 0.15, 0.15), comps=[
        C("SphereCollider", radius=0.5), C("Rigidbody", mass=0.05, isKinematic=True, useGravity=False),
        C("MeshRenderer", mesh="Sphere", color="#222222"),
        # The report of the gun, heard as the bullet leaves it while the level is in play (not under
        # the result pages); short enough to end before it lands.
        C("AudioSource", clip=sound("gunshot.ogg"), volume=0.6), C("HazardSound", source="Bullet", volume=0.6)]))
    write("templates/ball.json", O("Ball", tag="obstacle", scale=(0.6, 0.6, 0.6), comps=[
        C("SphereCollider", radius=0.5), C("Rigidbody", mass=2, isKinematic=False, useGravity=True),
        C("MeshRenderer", mesh="Sphere", color="#333333"),
        # The cannon's boom, as the ball leaves it while the level is in play, fading with the
        # runner's distance from it.
        C("AudioSource", clip=sound("cannon.ogg"), volume=0.5),
        C("HazardSound", source="Ball", volume=0.5, nearDistance=8, farDistance=35)]))
    write("templates/coin.json", O("Coin", comps=[
        C("RectTransform", sizeDelta=[72, 72]),
        C("Image", sprite=sprite("coin.png"), color=[1, 1, 1, 1], raycastTarget=False)]))
    write("templates/floatingText.json", O("FloatingText", comps=[
        C("RectTransform", sizeDelta=[260, 90]),
        C("Text", text="+1", fontSize=56, fontStyle="Bold", color="#ffe14d", raycastTarget=False)]))


# ---- UI builders (canvas units: a 1080 x 1920 portrait canvas, origin at its centre) ---------------
def UI(name, pos, size, comps=None, children=None, active=True):
    return O(name, (pos[0], pos[1], 0), [C("RectTransform", sizeDelta=list(size))] + (comps or []), children,
             active=active)


def Label(name, pos, size, text, font=48, colour="#ffffff", bold=True, align=None, wrap=None):
    return UI(name, pos, size, [C("Text", text=text, fontSize=font, color=colour, raycastTarget=False,
                                  fontStyle="Bold" if bold else "Normal", alignment=align, wrap=wrap)])


def Filling(o):
    """Makes a full-canvas object fill its whole canvas, the margins of a screen wider or taller
    than 9:16 too (the canvas keeps the 1080 x 1920 reference whole on screen); its children still
    sit about its centre."""
    for c in o["components"]:
        if c["type"] == "RectTransform":
            c["fields"].update(anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0])
    return o


def Anchored(o, anchor, offset):
    """Pins a UI object to a point of its parent's rectangle (0, 0 the bottom left, 1, 1 the top
    right) at `offset` canvas units from it, so that it keeps to that edge or corner at any aspect
    ratio: the canvas keeps the whole 1080 x 1920 reference on screen and adds the margin of a
    taller or wider screen on the longer side."""
    for c in o["components"]:
        if c["type"] == "RectTransform":
            c["fields"].update(anchorMin=list(anchor), anchorMax=list(anchor), anchoredPosition=list(offset))
    return o


# Every button is at least this many canvas units on a side: 44 pixels, a finger's width, on the
# smallest phone screens (360 x 640, where a canvas unit is a third of a pixel).
TAP = 150
# Clear of a phone's rounded corners and, at the bottom, of its home-indicator strip.
EDGE = 40
BOTTOM = 100


# Sprites drawn white, to be tinted by the scene; every other sprite carries its own colours and is
# shown untinted (the fallback colour stays for when the sprite is absent).
TINTED = ("icon_", "rays", "board_", "fill_", "energy_fill", "dot", "white", "tab", "skin_frame", "holder_")


def Img(name, pos, size, sprite_name=None, colour=(1, 1, 1, 1), raycast=False, comps=None, children=None,
        active=True, **image):
    path = sprite(sprite_name) if sprite_name else None
    if path and not sprite_name.startswith(TINTED):
        colour = (1, 1, 1, colour[3] if len(colour) > 3 else 1)
    return UI(name, pos, size, [C("Image", sprite=path, color=list(colour),
                                  raycastTarget=raycast, **image)] + (comps or []), children, active)


CLICK = Call("Menu/Audio", "AudioController", "PlayAudio", "cornerSound")


def ButtonUI(name, pos, size, sprite_name, colour, text, calls, font=48, label_pos=(0, 0), key=None):
    # key: "submit" for the page's main button (Enter presses it), "cancel" for the one that closes
    # what shows (Escape presses it).
    kids = [Label("Label", label_pos, size, text, font)] if text else []
    flags = {key: True} if key else {}
    return Img(name, pos, size, sprite_name, colour, raycast=True,
               comps=[C("Button", onClick=calls + [CLICK], **flags)], children=kids)


def Page(name, component, type_, colour, children, blocking=False, **fields):
    # Pages start inactive; the page controller turns the entry page on. A blocking page takes every
    # touch on it, so nothing under it can be pressed while it shows.
    return Filling(UI(name, (0, 0), (1080, 1920), [
        C("Image", color=list(colour), raycastTarget=blocking),
        C("Animator", controller="animation/page.controller.json"),
        C(component, useAnimation=True, type=type_, **fields)], children, active=False))


def StartScene():
    M = "Menu/MainMenu"
    # ---- the shop panel: eight skins in two rows of four, prices 0 to 2000 -----------------------
    items = []
    for k in range(len(SKIN_COLOURS)):
        x = -360 + (k % 4) * 240
        y = 200 - (k // 4) * 330
        path = f"{M}/Store/Items/Item{k}"
        items.append(Img(f"Item{k}", (x, y), (220, 290), "skin_frame.png", (0.6, 0.6, 0.6, 1), raycast=True, comps=[
            C("Button", onClick=[CLICK]),
            C("Item", storeManager=f"{M}/Store", button=path, price=SKIN_PRICES[k], priceHolder=f"{path}/Price",
              priceText=f"{path}/Price/Text", backGround=path, unlockColor=[0.45, 0.95, 0.45, 1],
              lockColor=[0.6, 0.6, 0.6, 1], index=k),
        ], children=[
            Img("Skin", (0, 20), (180, 180), f"skin_{k}.png",
                (1, 1, 1, 1) if sprite(f"skin_{k}.png") else tuple(int(SKIN_COLOURS[k][i:i + 2], 16) / 255 for i in (1, 3, 5)) + (1,)),
            # White on the tag's dark ink: a contrast ratio of about 13:1.
            Img("Price", (0, -110), (200, 64), "badge_price.png", (1, 1, 1, 1), children=[
                Img("Coin", (-62, 0), (44, 44), "coin.png", (1, 0.85, 0.2, 1)),
                Label("Text", (30, 0), (120, 64), "", 36, "#ffffff")]),
            # Shown by the panel's marks: the worn skin, and the others owned; on the badge without
            # the coin, each text on one line beside its icon.
            Img("Equipped", (0, -110), (200, 64), "badge_plain.png", (1, 1, 1, 1), active=False, children=[
                Img("Check", (-72, 0), (40, 40), "badge_selected.png", (1, 1, 1, 1)),
                Label("Text", (20, 0), (136, 64), "EQUIPPED", 24, "#ffffff", wrap=False)]),
            Img("Owned", (0, -110), (200, 64), "badge_plain.png", (1, 1, 1, 1), active=False, children=[
                Label("Text", (0, 0), (180, 64), "OWNED", 30, "#ffffff", wrap=False)]),
        ]))
    store = Img("Store", (0, -40), (1000, 1100), "panel.png", (1, 1, 1, 1), raycast=True, active=False, comps=[
        C("StoreManager", items=[f"{M}/Store/Items/Item{k}" for k in range(len(SKIN_COLOURS))]),
        C("ShopMarks", store=f"{M}/Store", denySound="Menu/Audio/Deny", purchaseSound="Menu/Audio/Purchase"),
    ], children=[
        Label("Title", (0, 470), (700, 100), "SKINS", 72, "#2a3644"),
        O("Items", (0, 0, 0), [C("RectTransform", sizeDelta=[1000, 700])], items),
        ButtonUI("CloseButton", (410, 470), (TAP, TAP), "button_close.png", (1, 1, 1, 1), "",
                 [Call(f"{M}/Store", "StoreManager", "Close"), Call(f"{M}/BottomTabs/HomeTab", "Tap", "Select")],
                 key="cancel"),
    ])

    holders = [Img(f"Holder{i}", (-360 + i * 180, 0), (110, 110), "holder_lock.png", (1, 1, 1, 1),
                   children=[Label("Number", (0, -85), (110, 60), str(i + 1), 40, "#ffffff")]) for i in range(5)]
    progress = O("LevelProgress", (0, 200, 0), [
        C("RectTransform", sizeDelta=[820, 120]),
        C("LevelProgress", progressBar=f"{M}/LevelProgress/Fill", unlockSprite=sprite("holder_unlock.png"),
          lockSprite=sprite("holder_lock.png"), currentSprite=sprite("holder_current.png"), LevelHolders=[f"{M}/LevelProgress/Holder{i}" for i in range(5)]),
    ], [Img("Back", (0, 0), (760, 36), "bar_back.png", (0.2, 0.25, 0.3, 0.8)),
        Img("Fill", (0, 0), (740, 26), "fill_bar.png", (0.3, 0.85, 0.4, 1), type="Filled", fillMethod="Horizontal",
            fillOrigin="Left", fillAmount=0)] + holders)

    # The top row's right end, pinned to the top right corner of the screen.
    settings = Anchored(O("Settings", (0, 0, 0), [
        C("RectTransform", sizeDelta=[TAP, TAP]),
        C("SettingsMenu", spacing=[0, -(TAP + 25)], enableRotation=True, rotationDuration=0.3, rotationEase="OutQuad",
          expandDuration=0.3, collapseDuration=0.25, expandEase="OutQuad", collapseEase="InQuad",
          expandFadeDuration=0.2, collapseFadeDuration=0.15, vibrationItem=1),
    ], [
        Img("SettingsButton", (0, 0), (TAP, TAP), "button_settings.png", (0.55, 0.6, 0.65, 1), raycast=True,
            comps=[C("Button", onClick=[CLICK])]),
        # The first item is the sound switch (the menu's mute flag), the second the vibration switch.
        # Each icon on its own round backing, drawn into the sprite so that it fades with the icon.
        Img("Sound", (0, 0), (TAP, TAP), "settings_sound_on.png", (1, 1, 1, 0), raycast=True, comps=[
            C("Button", onClick=[CLICK]),
            C("SettingsMenuItem", on=sprite("settings_sound_on.png"), off=sprite("settings_sound_off.png"), isOn=False)]),
        Img("Vibration", (0, 0), (TAP, TAP), "settings_vibration_on.png", (1, 1, 1, 0), raycast=True, comps=[
            C("Button", onClick=[CLICK]),
            C("SettingsMenuItem", on=sprite("settings_vibration_on.png"), off=sprite("settings_vibration_off.png"),
              isOn=False)]),
        # The third, the ghost of the best run (game/ghost/GhostSwitch: the prefs key "ghost").
        Img("Ghost", (0, 0), (TAP, TAP), "settings_ghost_on.png", (1, 1, 1, 0), raycast=True, comps=[
            C("Button", onClick=[CLICK]),
            C("SettingsMenuItem", on=sprite("settings_ghost_on.png"), off=sprite("settings_ghost_off.png"), isOn=False),
            C("GhostSwitch")]),
    ]), (1, 1), (-(EDGE + TAP / 2), -(EDGE + TAP / 2)))

    main_menu = Page("MainMenu", "MenuPage", "MainMenuPage", (0, 0, 0, 0.15), [
        # Below the light board at the top of the view, each on a dark ribbon that reads over the course.
        Img("TitleBack", (0, 470), (760, 150), "panel_dark.png", (1, 1, 1, 0.8)),
        Label("Title", (0, 470), (900, 120), "STOP & GO", 96, "#ffffff"),
        Label("LevelText", (0, 340), (600, 100), "LEVEL 1", 72, "#ffffff"),
        progress,
        # Beside the runner, not over it; the hint on its own backing under the runner's feet.
        Img("Hand", (330, -170), (170, 170), "tap.png", (1, 1, 1, 0.9),
            comps=[C("ScaleAnimation", scaleTo=[1.15, 1.15, 1.15], duration=0.6, loops=-1, ease="InOutSine", loopType="Yoyo")]),
        Img("HintBack", (0, -375), (860, 84), "panel_dark.png", (1, 1, 1, 0.85)),
        Label("Hint", (0, -375), (900, 80), "HOLD TO RUN - LET GO ON RED", 40, "#ffffff"),
        ButtonUI("PlayButton", (0, -520), (480, 180), "button_wide_green.png", (0.25, 0.8, 0.35, 1), "PLAY",
                 [Call(M, "MenuPage", "Play")], font=64, key="submit"),
        store,
        settings,
        # The bottom row, pinned to the bottom edge above the home-indicator strip.
        Anchored(O("BottomTabs", (0, 0, 0), [C("RectTransform", sizeDelta=[1080, 300]),
                                            # The home tab is the open one on the first menu; the
                                            # tab not open fades back rather than going muddy.
                                            C("TapGroup", selectedColor=[1, 1, 1, 1], exitColor=[1, 1, 1, 0.55],
                                              selectedTab=f"{M}/BottomTabs/HomeTab")], [
            Img("HomeTab", (-150, 0), (TAP, TAP), "button_home.png", (1, 1, 1, 1), raycast=True,
                comps=[C("Tap"), C("Button", onClick=[Call(f"{M}/Store", "StoreManager", "Close"), CLICK])],
                children=[Label("Label", (0, -TAP / 2 - 30), (260, 60), "HOME", 36)]),
            Img("ShopTab", (150, 0), (TAP, TAP), "button_shop.png", (1, 1, 1, 1), raycast=True,
                comps=[C("Tap"), C("Button", onClick=[Call(M, "MenuPage", "OpenShopMenu"), CLICK])],
                children=[Label("Label", (0, -TAP / 2 - 30), (260, 60), "SHOP", 36)]),
        ]), (0.5, 0), (0, BOTTOM + 60 + TAP / 2)),
    ], LevelText=f"{M}/LevelText", store=f"{M}/Store")

    play = Page("Play", "PlayPage", "PlayPage", (0, 0, 0, 0), [
        # In the bottom corners, within a thumb's reach and clear of the run progress bar.
        Anchored(ButtonUI("ReplayButton", (0, 0), (TAP, TAP), "button_replay.png", (0.6, 0.4, 0.9, 1), "",
                          [Call("Menu/Play", "PlayPage", "Replay")]), (0, 0), (EDGE + TAP / 2, BOTTOM + 30 + TAP / 2)),
        Anchored(ButtonUI("SkipButton", (0, 0), (TAP, TAP), "button_skip.png", (0.3, 0.55, 0.95, 1), "",
                          [Call("Menu/Play", "PlayPage", "Skip")]), (1, 0), (-(EDGE + TAP / 2), BOTTOM + 30 + TAP / 2)),
        # In the top right corner, where the menu's gear is. Escape pauses too; losing the window's
        # focus pauses by itself.
        Anchored(ButtonUI("PauseButton", (0, 0), (TAP, TAP), "button_pause.png", (0.55, 0.6, 0.65, 1), "",
                          [Call("Menu/Play", "PlayPage", "Pause")], key="cancel"), (1, 1), (-(EDGE + TAP / 2), -(EDGE + TAP / 2))),
    ])

    # The pause page: over the play overlay, taking every touch, switching at once (the level's time,
    # which page animations run on, stands still while it shows). Resume counts 3-2-1 in real time
    # before play goes on; quit goes back to the main menu with the level reloaded. Enter and Escape
    # both resume.
    resume = ButtonUI("ResumeButton", (0, 40), (480, 180), "button_wide_green.png", (0.25, 0.8, 0.35, 1), "RESUME",
                      [Call("Menu/Pause", "PausePage", "Resume")], font=60, key="submit")
    resume["components"][-1]["fields"]["cancel"] = True
    count = Label("Count", (0, 80), (600, 400), "3", 260, "#ffffff")
    count["active"] = False
    pause = Filling(UI("Pause", (0, 0), (1080, 1920), [
        C("Image", color=[0.03, 0.05, 0.08, 0.6], raycastTarget=True),
        C("PausePage", useAnimation=False, type="PausePage", panel="Menu/Pause/Panel", countText="Menu/Pause/Count",
          countSound="Menu/Audio/Tick", countFrom=3)], [
        Img("Panel", (0, 0), (760, 860), "panel_dark.png", (1, 1, 1, 0.95), children=[
            Label("Title", (0, 270), (700, 140), "PAUSED", 100, "#ffffff"),
            resume,
            ButtonUI("QuitButton", (0, -220), (480, 160), "button_wide_grey.png", (0.6, 0.6, 0.6, 1), "MENU",
                     [Call("Menu/Pause", "PausePage", "Quit")], font=52),
        ]),
        count,
    ], active=False))

    lose = Page("Lose", "LosePage", "LosePage", (0.25, 0, 0, 0.55), [
        # Both texts say what lost the level (LossReason): the clock or a move on red.
        Label("Title", (0, 420), (900, 160), "YOU ARE OUT", 110, "#ff5a5a"),
        Label("Reason", (0, 290), (900, 90), "YOU MOVED ON RED", 52, "#ffffff"),
        ButtonUI("RetryButton", (0, -380), (480, 180), "button_wide_orange.png", (1, 0.6, 0.2, 1), "RETRY",
                 [Call("Menu/Lose", "LosePage", "Retry")], font=64, key="submit"),
        ButtonUI("SkipButton", (0, -600), (360, TAP), "button_wide_grey.png", (0.6, 0.6, 0.6, 1), "SKIP",
                 [Call("Menu/Lose", "LosePage", "Skip")], font=48),
        # Plays each time the page is shown, on the audio controller's loss track.
        O("LoseSound", comps=[C("AudioSource", clip=sound("lose.ogg"), playOnAwake=True, volume=0.8)]),
    ])

    lose["components"].append(C("LossReason", title="Menu/Lose/Title", reason="Menu/Lose/Reason"))
    # The reward flies from the page's coin into the wallet, ticking both figures up.
    reward_flight = C("RewardFlight", page="Menu/Win", **{"from": "Menu/Win/Coin"}, to="Menu/Wallet/Icon",
                      coin="templates/coin.json", count="Menu/Win/CoinsText", wallet="Menu/Wallet/Text",
                      tick="Menu/Audio/Tick", coins=10, delay=0.4, stagger=0.08, flightSeconds=0.5)

    win = Page("Win", "WinPage", "WiningPage", (0, 0.2, 0.05, 0.55), [
        Img("Rays", (0, 260), (900, 900), "rays.png", (1, 0.95, 0.6, 0.6),
            comps=[C("RotationAnimation", rotateTo=[0, 0, 90], duration=4, loops=-1, ease="Linear", loopType="Incremental")]),
        Label("Title", (0, 560), (1000, 160), "LEVEL COMPLETE", 96, "#ffe14d"),
        Img("Coin", (-120, 160), (140, 140), "coin_large.png", (1, 0.85, 0.2, 1)),
        Label("CoinsText", (90, 160), (300, 140), "0", 96, "#ffffff"),
        ButtonUI("ContinueButton", (0, -400), (480, 180), "button_wide_green.png", (0.25, 0.8, 0.35, 1), "CONTINUE",
                 # One level won: the level progress bar advances once, as the player moves on.
                 [Call("Menu/MainMenu/LevelProgress", "LevelProgress", "SetLevelProgress"),
                  Call("Menu/Win", "WinPage", "Continue")], font=60, key="submit"),
        # The reward's sound, each time the page is shown (the coins track of the audio controller).
        O("RewardSound", comps=[C("AudioSource", clip=sound("coin.ogg"), playOnAwake=True, volume=0.8)]),
        O("WinSound", comps=[C("AudioSource", clip=sound("win.ogg"), playOnAwake=True, volume=0.7)]),
    ], coinsText="Menu/Win/CoinsText")
    win["components"].append(reward_flight)

    loading = Page("Loading", "Page", "Loading", (0.08, 0.1, 0.14, 1), [
        Label("Title", (0, 200), (900, 140), "STOP & GO", 110, "#ffffff"),
        Img("Spinner", (0, -150), (160, 160), "spinner.png", (1, 1, 1, 1),
            comps=[C("RotationAnimation", rotateTo=[0, 0, -90], duration=0.25, loops=-1, ease="Linear", loopType="Incremental")]),
        Label("Text", (0, -330), (600, 100), "LOADING...", 56, "#c9d3de"),
    ], blocking=True)

    # The top row's left end, pinned to the top left corner of the screen, level with the gear.
    wallet = Anchored(Img("Wallet", (0, 0), (300, 100), "badge_price.png", (0.1, 0.12, 0.16, 0.6), comps=[
        C("CoinsManager", coinsText="Menu/Wallet/Text", target="Menu/Wallet/Icon", maxCoins=10, minAnimDuration=0.4,
          maxAnimDuration=0.8, easeType="OutQuad", spread=80, animatedCoinsTemplate="templates/coin.json"),
    ], children=[Img("Icon", (-100, 0), (80, 80), "coin.png", (1, 0.85, 0.2, 1)),
                 Label("Text", (40, 0), (200, 100), "0", 56, "#ffffff")]), (0, 1), (EDGE + 150, -(EDGE + TAP / 2)))

    # A phone held sideways (or a tiny window): the buttons would be too small to press, so the
    # hint covers the screen and takes its taps.
    turn = Filling(Img("TurnHint", (0, 0), (1080, 1920), "white.png", (0.08, 0.1, 0.14, 0.96), raycast=True,
                       active=False, children=[
        # Large: the canvas is drawn very small while the hint shows.
        Label("Text", (0, 150), (1000, 460), "TURN YOUR PHONE UPRIGHT", 130, "#ffffff"),
        Label("Sub", (0, -250), (1000, 300), "OR MAKE THE WINDOW BIGGER", 80, "#c9d3de")]))

    # The sounds: one source per kind, each listed as a track of the audio controller.
    def src(name, clip, volume):
        return O(name, comps=[C("AudioSource", clip=sound(clip), volume=volume)])
    audio = O("Audio", comps=[C("AudioController", debug=False, tracks=[
        {"source": "Menu/Audio/Ui", "audio": [{"type": "cornerSound", "clip": sound("click.ogg")},
                                              {"type": "parkSound", "clip": sound("purchase.ogg")}]},
        {"source": "Menu/Win/RewardSound", "audio": [{"type": "CoinsSound", "clip": sound("coin.ogg")}]},
        {"source": "Menu/Win/WinSound", "audio": [{"type": "levelUpSound", "clip": sound("win.ogg")}]},
        {"source": "Menu/Lose/LoseSound", "audio": [{"type": "crashSound", "clip": sound("lose.ogg")}]},
    ])], children=[src("Ui", "click.ogg", 0.7),
                   # The shop's answers: a purchase, and a tap on an offer the wallet cannot pay.
                   src("Purchase", "purchase.ogg", 0.7), src("Deny", "deny.ogg", 0.7),
                   # A coin of the win page's reward landing in the wallet.
                   src("Tick", "tick.ogg", 0.5),
                   # Background music: on from start-up, through every scene load (the menu survives).
                   O("Music", comps=[C("AudioSource", clip=sound("music_loop.ogg"), loop=True, playOnAwake=True,
                                       volume=0.3)])])
    for track in audio["components"][0]["fields"]["tracks"]:
        track["audio"] = [a for a in track["audio"] if a["clip"]]

    # Shown while progress cannot be saved (a failing or full disk): over every page, the loading
    # page too, below the wallet's row.
    save_notice = O("SaveNotice", (0, 770, 0), [C("RectTransform", sizeDelta=[900, 70]),
                                               C("SaveNotice", notice="Menu/SaveNotice/Notice")], [
        Img("Notice", (0, 0), (900, 70), "panel_dark.png", (1, 1, 1, 0.85), active=False, children=[
            Label("Text", (0, 0), (880, 64), "PROGRESS CANNOT BE SAVED RIGHT NOW", 34, "#ffd24d")]),
    ])
    menu = O("Menu", comps=[
        # Expand: the whole 1080 x 1920 reference stays on screen at any aspect ratio (the top row
        # and the bottom tabs on a 3:4 screen as on a 9:16 one), the margin on the longer side.
        C("Canvas", referenceResolution=[1080, 1920], screenMatchMode="Expand", sortingOrder=20),
        C("PageController", debug=False, entryPage="MainMenuPage",
          pages=["Menu/Loading", "Menu/MainMenu", "Menu/Play", "Menu/Lose", "Menu/Win", "Menu/Pause"]),
        C("TurnHint", hint="Menu/TurnHint", canvas="Menu", smallestTarget=TAP, minTapPoints=44),
        # Felt where the device vibrates and the settings allow: a pulse when shot, a pattern on a win.
        C("HapticCues", win="Menu/Win", shotMilliseconds=120, winPattern=[80, 60, 80, 60, 220]),
    ], children=[main_menu, play, lose, win, wallet, pause, loading, audio, save_notice, turn])
    return {"objects": [
        menu,
        O("SceneController", comps=[C("SceneController", debug=False)]),
        O("SessionController", comps=[C("SessionController")]),
    ]}


# ---- levels -------------------------------------------------------------------------------------
def CarefulTime(L, green, red, speed=RUN_SPEED):
    """Seconds a careful player needs: runs while the board reads GREEN LIGHT (from the start to
    the end of the first flip, then for `green` seconds after each red), stands still during red."""
    t, z = 0.0, 0.0
    run = green + FLIP
    while True:
        if z + speed * run >= L:
            return t + (L - z) / speed
        z += speed * run
        t += run + red
        run = green


def ExpectedTime(lv, late=0.0, dt=0.005):
    """Seconds a careful player who steers needs to the finish: runs while the board reads GREEN
    LIGHT, stands during red, and picks up every energy item on the way (each a boost of BOOST_TIME
    at FAST_SPEED, its clock running on through a red phase's stand). `late`: seconds of running lost
    on the way (a trip, a wide turn), which may cost a whole red phase at the end."""
    green, red, length = lv["green"], lv["red"], lv["length"] + RUN_SPEED * late
    items = sorted(z for _, z in lv["energy"])
    t = z = 0.0
    boost_until = -1.0
    while z < length:
        running = t < green + FLIP or (t - green - FLIP) % (green + red) >= red
        if running:
            z += (FAST_SPEED if t < boost_until else RUN_SPEED) * dt
            while items and items[0] <= z:
                items.pop(0)
                boost_until = t + BOOST_TIME
        t += dt
    return t


def RecklessReach(level):
    """How far a player holding the screen from the start gets before the first red phase watches
    them: the first green phase, its flip and the grace second, plus every boost picked up on the
    way (a held runner goes straight down the middle, through the centre-lane energy items)."""
    t = level["green"] + FLIP + GRACE
    z = RUN_SPEED * t
    for x, ez in sorted(level["energy"], key=lambda e: e[1]):
        if abs(x) < 0.8 and ez < z:
            z += (FAST_SPEED - RUN_SPEED) * BOOST_TIME
    return z


def CheckLevel(n, lv):
    """Refuses a level off the curve: a careful player needs 20 to 60 s, the clock leaves them 10 to
    25 % from level TIGHT_FROM on (more before, never more than half), a held screen is caught
    before the finish, and from level STEERING_FROM an obstacle stands in the running line."""
    expected = lv["expected"]
    reach = RecklessReach(lv)
    spare = 1 - expected / lv["clock"]
    # (The waits at the crossings are an average; the bots' proofs in the suite hold the real ones.)
    spare_late = 1 - ExpectedTime(lv, late=LATE) / lv["clock"]
    in_line = [x for x, _ in lv["obstacles"] if abs(x) < LINE_HALF_WIDTH]
    assert 15 <= lv["contestants"] <= 60, f"level {n}: {lv['contestants']} contestants, not 15 to 60"
    assert 20 <= expected <= 58, f"level {n}: a careful player needs {expected:.1f} s, not 20 to 58"
    if n >= TIGHT_FROM:
        assert spare_late >= 0.12 and spare <= 0.32, \
            f"level {n}: clock {lv['clock']} s leaves {spare_late:.0%} to {spare:.0%} of it, not 12 to 32 %"
    else:
        assert spare_late >= 0.2 and spare <= 0.5, \
            f"level {n}: clock {lv['clock']} s leaves {spare_late:.0%} to {spare:.0%} of it, not 20 to 50 %"
    assert reach + 8 < lv["length"], f"level {n}: a held runner reaches {reach:.1f} of {lv['length']}"
    assert bool(in_line) == (n >= STEERING_FROM), f"level {n}: {len(in_line)} obstacles in the running line"
    crossings = len(lv["xflames"]) + len(lv["xcannons"])
    assert bool(crossings) == (n >= CROSSING_FROM), f"level {n}: {crossings} hazards across the running line"
    if crossings:
        assert lv["blind"] <= BLIND_CHANCE, \
            f"level {n}: a runner who does not watch the crossings gets past them {lv['blind']:.0%} of the time"
    zs = sorted(z for _, z in lv["obstacles"] + lv["energy"]) + sorted(z for z, _ in lv["students"])
    assert all(14 <= z <= lv["length"] - 8 for z in zs), f"level {n}: something stands off the course"
    return expected, reach, spare, len(in_line)


def Prop(kind, name, pos, k):
    """Scenery beside the course, each with a looping animator (move, turn or scale)."""
    colours = ["#ff6b6b", "#ffd93d", "#6bcbff", "#b28dff", "#ff9f43", "#4ddfa0"]
    colour = colours[k % len(colours)]
    if kind == 0:
        return Mesh(name, "Box", colour, pos, (1.2, 1.2, 1.2), comps=[
            C("RotationAnimation", rotateTo=[0, 90, 0], duration=2.0 + 0.3 * (k % 3), loops=-1, ease="Linear",
              loopType="Incremental")])
    if kind == 1:
        return Mesh(name, "Sphere", colour, pos, (1.0, 1.0, 1.0), comps=[
            C("PositionAnimation", addToCurrentPosition=True, moveTo=[0, 1.5, 0], duration=1.2 + 0.2 * (k % 4),
              loops=-1, ease="InOutSine", loopType="Yoyo")])
    if kind == 2:
        return Mesh(name, "Cone", colour, pos, (1.0, 1.6, 1.0), comps=[
            C("ScaleAnimation", scaleTo=[1.3, 2.0, 1.3], duration=0.8 + 0.1 * (k % 3), loops=-1, ease="InOutSine",
              loopType="Yoyo")])
    return Mesh(name, "Cylinder", colour, pos, (0.6, 2.5, 0.6))


def LevelScene(n, lv):
    L = lv["length"]
    objs = []
    objs.append(O("Game", comps=[C("GameController", timer="HUD/Clock", charactersManager="Contestants",
                                   levelManger="LightCycle", player="Runner")]))
    objs.append(O("World", comps=[C("CurvedWorld", Curvature=list(lv["curvature"]), Distance=lv["distance"],
                                    CurvatureScaleUnit=1000)]))
    # ---- the course ----
    course_len = L + 40
    course_mid = (L + 30 - 10) / 2
    course = [
        O("Ground", (0, -0.5, course_mid), [C("BoxCollider", size=[60, 1, course_len])], [
            Mesh("Grass", "Box", lv["ground"], (0, 0, 0), (60, 1, course_len)),
        ]),
        Mesh("Track", "Box", "#e8d9b5", (0, 0.01, course_mid), (2 * CORRIDOR + 2, 0.02, course_len)),
        Mesh("CurbL", "Box", "#ffffff", (-CORRIDOR - 1.2, 0.1, course_mid), (0.4, 0.2, course_len)),
        Mesh("CurbR", "Box", "#ffffff", (CORRIDOR + 1.2, 0.1, course_mid), (0.4, 0.2, course_len)),
        Mesh("StartLine", "Box", "#ffffff", (0, 0.03, 0.8), (2 * CORRIDOR + 2, 0.02, 0.3)),
        O("Start", (0, 0, 0)),
        O("Middle", (0, 0, L / 2)),
        O("FinishPoint", (0, 0, L)),
    ]
    for i in range(12):
        course.append(Mesh(f"Check{i}", "Box", "#111111" if i % 2 == 0 else "#ffffff",
                           (-CORRIDOR - 0.5 + i * (2 * CORRIDOR + 1) / 12 + (2 * CORRIDOR + 1) / 24, 0.03, L),
                           ((2 * CORRIDOR + 1) / 12, 0.02, 0.8)))
    objs.append(O("Course", children=course))

    objs.append(O("Finish", (0, 1.5, L), [
        C("BoxCollider", isTrigger=True, size=[2 * CORRIDOR + 3, 3, 1]),
        C("LevelEnd", winEffect="Finish/WinEffect")], [
        # Confetti in three colours, a large burst over the line.
        O("WinEffect", (0, 1, 0), [C("ParticleSystem", emissionRate=180, lifetime=1.8, speed=8, size=0.3,
                                      color="#ffe14d", coneAngle=65, gravityModifier=0.5)], active=False, children=[
            O("Pink", (-3, 0, 0), [C("ParticleSystem", emissionRate=120, lifetime=1.8, speed=7, size=0.28,
                                     color="#ff5fa2", coneAngle=55, gravityModifier=0.5)]),
            O("Blue", (3, 0, 0), [C("ParticleSystem", emissionRate=120, lifetime=1.8, speed=7, size=0.28,
                                    color="#4fb4ff", coneAngle=55, gravityModifier=0.5)]),
        ]),
        Mesh("PostL", "Cylinder", "#dddddd", (-CORRIDOR - 1.5, 0.5, 0), (0.3, 2.0, 0.3)),
        Mesh("PostR", "Cylinder", "#dddddd", (CORRIDOR + 1.5, 0.5, 0), (0.3, 2.0, 0.3)),
        Mesh("Banner", "Box", "#e84545", (0, 2.4, 0), (2 * CORRIDOR + 3.4, 0.6, 0.1)),
    ], tag="LevelEnd"))

    objs.append(O("Runner", (0, 0, 0)) | {"template": "templates/runner.json"})

    # ---- the crowd: six columns beside and behind the runner, along the course's edges. The guns
    # fire from high towers at the far end, so a shot at a contestant comes down low only near its
    # column: the middle lanes, where the runner steers, stay clear of it.
    cols = [-4.5, -3.9, -3.3, 3.3, 3.9, 4.5]
    crowd = []
    for i in range(lv["contestants"]):
        x = cols[i % len(cols)]
        z = -1.5 * (i // len(cols))
        crowd.append({"template": "templates/contestant.json", "name": f"Contestant{i + 1}", "position": [x, 0, z]})
    objs.append(O("Contestants", comps=[C("CharactersManager", minDeadCharacters=lv["dead"][0],
                                          maxDeadCharacters=lv["dead"][1])], children=crowd))

    # ---- the light cycle at the far end, facing the runners ----
    board = (L + 10) / 60
    doll = [
        Mesh("Body", "Capsule", "#ff8a1f", (0, 2.2, 0), (1.4, 1.6, 1.0)),
        Mesh("Head", "Sphere", "#f2c9a0", (0, 4.1, 0), (1.1, 1.1, 1.1)),
        Mesh("Hair", "Sphere", "#222222", (0, 4.3, -0.15), (1.15, 0.9, 1.0)),
    ]
    objs.append(O("LightCycle", (0, 0, L + 10), [
        C("LevelManager", killer="LightCycle/Killer", greenLightTime=lv["green"], redLightTime=lv["red"],
          killDistance=10, text="LightCycle/BoardHolder/Text", board="LightCycle/BoardHolder/Board",
          boardHolder="LightCycle/BoardHolder")], [
        O("Doll", (0, 0, -1.5), children=doll),
        # The light as large from the start line, whatever the course's length, as on a course of 50
        # (its text keeps its size, between the towers): raised by as much as it grows, to stay clear
        # of the doll's head, the text above it.
        O("BoardHolder", (0, 6.2 + 1.1 * (board - 1), 0), children=[
            O("Board", comps=[C("SpriteRenderer", sprite=sprite("board_light.png"), color=[0, 1, 0, 1])],
              scale=(2.2 * board, 2.2 * board, 1)),
            O("Text", (0, 1.8 + 1.1 * (board - 1), 0), [C("WorldText", text="GREEN LIGHT", size=1.1, color="#ffffff")]),
        ]),
        O("Killer", comps=[C("Killer", guns=["LightCycle/Killer/Gun1", "LightCycle/Killer/Gun2"],
                                       bullet="templates/bullet.json", bulletSpeed=0.5)], children=[
            O("Gun1", (-4, GUN_HEIGHT, 0), children=[Mesh("Barrel", "Cylinder", "#333333", (0, 0, 0.5), (0.25, 0.6, 0.25),
                                                  rot=(90, 0, 0))]),
            O("Gun2", (4, GUN_HEIGHT, 0), children=[Mesh("Barrel", "Cylinder", "#333333", (0, 0, 0.5), (0.25, 0.6, 0.25),
                                                 rot=(90, 0, 0))]),
        ]),
        Mesh("Tower1", "Box", "#7a5a3a", (-4, GUN_HEIGHT / 2 - 0.3, 0), (0.8, GUN_HEIGHT - 0.6, 0.8)),
        Mesh("Tower2", "Box", "#7a5a3a", (4, GUN_HEIGHT / 2 - 0.3, 0), (0.8, GUN_HEIGHT - 0.6, 0.8)),
    ], rot=(0, 180, 0)))

    # ---- obstacles, energy items, students, cannons, flame guns, where Placements put them ----
    hazards = []
    for i, (x, z) in enumerate(lv["obstacles"]):
        hazards.append(O(f"Obstacle{i + 1}", (x, 0.6, z), [C("BoxCollider", size=[1.2, 1.2, 1.2])], [
            Mesh("Mesh", "Box", "#e85d3a", (0, 0, 0), (1.2, 1.2, 1.2)),
            Mesh("Stripe", "Box", "#ffffff", (0, 0.2, 0), (1.22, 0.2, 1.22)),
        ], tag="obstacle"))
    for i, (x, z) in enumerate(lv["energy"]):
        hazards.append(O(f"Energy{i + 1}", (x, 0.8, z), [C("BoxCollider", isTrigger=True, size=[1.2, 1.6, 1.2])], [
            Mesh("Bolt", "Cone", "#ffe14d", (0, 0, 0), (0.6, 0.8, 0.6), comps=[
                C("RotationAnimation", rotateTo=[0, 90, 0], duration=0.5, loops=-1, ease="Linear", loopType="Incremental"),
                C("PositionAnimation", addToCurrentPosition=True, moveTo=[0, 0.3, 0], duration=0.6, loops=-1,
                  ease="InOutSine", loopType="Yoyo")]),
        ], tag="Energy"))
    for i, (z, speed) in enumerate(lv["students"]):
        side = -1 if i % 2 == 0 else 1
        hazards.append({"template": "templates/student.json", "name": f"Student{i + 1}",
                        "position": [side * (CORRIDOR + 0.5), 0, z], "rotation": [0, -side * 90, 0],
                        "set": [{"path": "", "component": "StudentsMovement",
                                 "fields": {"forwordDistance": 2 * CORRIDOR + 1, "duration": speed}}]})
    for i, (side, z) in enumerate(lv["cannons"]):
        # Beside the course, rolling balls back down the outer lane on its side.
        hazards.append(O(f"Cannon{i + 1}", (side * (CORRIDOR + 2.2), 0, z), [
            C("Cannon", BallTemplate="templates/ball.json", shootPos=f"Hazards/Cannon{i + 1}/Muzzle",
              shootDirection=[-side * 0.05, 0, -1], force=10, rateTime=3.0 + 0.5 * (i % 2))], [
            Mesh("Base", "Box", "#5a4632", (0, 0.3, 0), (1.0, 0.6, 1.2)),
            Mesh("Barrel", "Cylinder", "#2b2b2b", (0, 0.8, -0.3), (0.5, 0.7, 0.5), rot=(90, 0, 0)),
            O("Muzzle", (-side * 2.8, 0.4, -1.2)),
        ]))
    for i, (side, z, fire, hold) in enumerate(lv["flames"]):
        # Beside the course, burning across the outer lane on its side.
        gun = f"Hazards/FlameGun{i + 1}"
        hazards.append(O(f"FlameGun{i + 1}", (side * (CORRIDOR + 1.8), 0, z), [
            C("FireGun", effect=f"{gun}/Flame", collider=f"{gun}/Flame", fireTime=fire, holdTime=hold)], [
            Mesh("Body", "Cylinder", "#8a1c1c", (0, 0.6, 0), (0.6, 0.6, 0.6)),
            Mesh("Nozzle", "Cylinder", "#333333", (-side * 0.5, 0.9, 0), (0.25, 0.4, 0.25), rot=(0, 0, 90)),
            # Turned to face the course: its forward (the flame's direction) points across it.
            # Its roar plays while it burns and the level is in play, heard as the runner comes near.
            O("Flame", (-side * 2.6, 0.9, 0), [
                C("BoxCollider", isTrigger=True, size=[1.0, 1.4, 2.4]),
                C("ParticleSystem", emissionRate=80, lifetime=0.5, speed=4, size=0.35, color="#ff7a1a", coneAngle=12),
                C("AudioSource", clip=sound("flame_loop.ogg"), loop=True, volume=0.35),
                C("HazardSound", source=f"{gun}/Flame", volume=0.35, nearDistance=3, farDistance=14)],
              rot=(0, -side * 90, 0), tag="obstacle"),
        ]))
    base = len(lv["cannons"])
    for i, (side, z, rate) in enumerate(lv["xcannons"], start=base + 1):
        # Beside the course, rolling balls across all of it: the runner passes between two of them.
        hazards.append(O(f"Cannon{i}", (side * (CORRIDOR + 2.2), 0, z), [
            C("Cannon", BallTemplate="templates/ball.json", shootPos=f"Hazards/Cannon{i}/Muzzle",
              shootDirection=[-side, 0, 0], force=BALL_SPEED * BALL_MASS, rateTime=rate)], [
            Mesh("Base", "Box", "#5a4632", (0, 0.3, 0), (1.2, 0.6, 1.0)),
            Mesh("Barrel", "Cylinder", "#2b2b2b", (-side * 0.4, 0.6, 0), (0.6, 0.7, 0.6), rot=(0, 0, 90)),
            Mesh("Band", "Box", "#ffc21a", (-side * 0.75, 0.6, 0), (0.1, 0.66, 0.66)),
            O("Muzzle", (-side * 1.3, 0.5, 0)),
        ]))
    base = len(lv["flames"])
    reach = 2 * CORRIDOR - 2.1  # from the gun's own edge of the course to the far crowd's lanes
    for i, (side, z, fire, hold) in enumerate(lv["xflames"], start=base + 1):
        # Beside the course, burning across it up to the far crowd's lanes: the runner passes while
        # it pauses.
        gun = f"Hazards/FlameGun{i}"
        hazards.append(O(f"FlameGun{i}", (side * (CORRIDOR + 1.8), 0, z), [
            C("FireGun", effect=f"{gun}/Flame", collider=f"{gun}/Flame", fireTime=fire, holdTime=hold)], [
            Mesh("Body", "Cylinder", "#8a1c1c", (0, 0.6, 0), (0.8, 0.7, 0.8)),
            Mesh("Band", "Box", "#ffc21a", (0, 1.0, 0), (0.84, 0.12, 0.84)),
            Mesh("Nozzle", "Cylinder", "#333333", (-side * 0.6, 0.9, 0), (0.3, 0.5, 0.3), rot=(0, 0, 90)),
            O("Flame", (-side * 1.4, 0.9, 0), [
                C("BoxCollider", isTrigger=True, center=[0, 0, reach / 2], size=[FLAME_DEPTH, 1.4, reach]),
                C("ParticleSystem", emissionRate=260, lifetime=0.6, speed=reach / 0.6, size=0.5, color="#ff7a1a",
                  coneAngle=5, maxParticles=400),
                C("AudioSource", clip=sound("flame_loop.ogg"), loop=True, volume=0.4),
                C("HazardSound", source=f"{gun}/Flame", volume=0.4, nearDistance=3, farDistance=16)],
              rot=(0, -side * 90, 0), tag="obstacle"),
        ]))
    objs.append(O("Hazards", children=hazards))

    # ---- scenery with looping animators ----
    props = []
    k = 0
    for z in range(6, int(L) + 20, 12):
        for side in (-1, 1):
            props.append(Prop(k % 4, f"Prop{k + 1}", (side * (CORRIDOR + 5 + (k % 3)), 1.0, z + 3 * (k % 2)), k))
            k += 1
    objs.append(O("Scenery", children=props))

    # ---- the camera, trailing the runner ----
    objs.append(O("Main Camera", (0, 9, -11), [
        C("Camera", fieldOfView=60, nearClipPlane=0.3, farClipPlane=400, backgroundColor=lv["sky"]),
        C("CameraController", target="Runner", smoothSpeed=8, offset=[0, 9, -11], endGame=False)],
        rot=(30, 0, 0), tag="MainCamera"))

    # ---- the level's screen: countdown clock, run progress, energy meter ----
    # Expand: the whole 1080 x 1920 reference stays on screen at any aspect ratio, as the menu's.
    hud = O("HUD", comps=[C("Canvas", referenceResolution=[1080, 1920], screenMatchMode="Expand", sortingOrder=10),
                          C("HudVisibility", canvas="HUD")],
            children=[
        # The light's state where the player looks, under the runner: a running figure on green, a
        # raised hand on red with the screen's edges tinted; a sting as the board starts turning
        # red, the music turned down while red and the hazards while the sting plays; each flip heard.
        Filling(Img("EdgeTint", (0, 0), (1080, 1920), "edge_red.png", (1, 0.12, 0.12, 0.75), active=False)),
        # The red flash of a shot (the runner's outcome effects drive its alpha).
        Filling(Img("Flash", (0, 0), (1080, 1920), "white.png", (1, 0.1, 0.1, 0), active=False)),
        UI("Signal", (0, -640), (280, 280), [
            C("LightSignal", lightCycle="LightCycle", player="Runner", go="HUD/Signal/Go", stop="HUD/Signal/Stop",
              edges="HUD/EdgeTint", sting="HUD/Signal", music="Menu/Audio/Music", duckedVolume=0.35,
              flipSound="HUD/Signal/Flip", flipVolume=0.6, hazardDuck=0.25),
            C("AudioSource", clip=sound("sting_red.ogg"), volume=0.8)], [
            O("Flip", comps=[C("AudioSource", clip=sound("board_flip.ogg"), volume=0.6)]),
            Img("Go", (0, 0), (280, 280), "signal_go.png", (0.18, 0.8, 0.37, 1), active=False),
            Img("Stop", (0, 0), (280, 280), "signal_stop.png", (0.93, 0.29, 0.29, 1), active=False),
        ]),
        # Under the run progress bar, clear of the light board at the top of the view; on an opaque
        # dark plate, so its digits read over the sand of the road. The last five seconds tick and
        # turn the digits red; at zero the buzzer sounds and the board reads TIME UP.
        UI("Clock", (0, 540), (300, 120), [
            C("Timer", countdownFormatting="MinutesSeconds", showMilliseconds=False, countdownTime=lv["clock"],
              holder="HUD/Clock", countdownText="HUD/Clock/Text", fill="HUD/Clock/Fill",
              color=[{"time": 0, "color": [0.3, 0.9, 0.3]}, {"time": 0.7, "color": [1, 0.85, 0.2]},
                     {"time": 1, "color": [1, 0.2, 0.2]}],
              warningTime=5, warningColor="#ff4a4a", tick="HUD/Clock/Tick", buzzer="HUD/Clock/Buzzer",
              onCountdownEnd=[Call("LightCycle", "LevelManager", "TimeUp")]),
            C("ScaleAnimation", enabled=False, scaleTo=[1.2, 1.2, 1.2], duration=0.3, loops=-1, loopType="Yoyo")], [
            Img("Plate", (0, -18), (340, 170), "clock_plate.png", (1, 1, 1, 1)),
            Img("Back", (-105, 0), (80, 80), "clock_back.png", (1, 1, 1, 1)),
            Label("Text", (40, 0), (220, 120), "", 64, "#ffffff"),
            Img("FillBack", (0, -75), (300, 26), "bar_back.png", (0.15, 0.18, 0.22, 0.7)),
            Img("Fill", (0, -75), (290, 18), "fill_bar.png", (0.3, 0.9, 0.3, 1), type="Filled", fillMethod="Horizontal",
                fillOrigin="Left", fillAmount=0),
            O("Tick", comps=[C("AudioSource", clip=sound("tick.ogg"), volume=0.8)]),
            O("Buzzer", comps=[C("AudioSource", clip=sound("buzzer.ogg"), volume=0.9)]),
        ]),
        # Pinned to the bottom edge on any screen shape, off the light board at the top of the view
        # and under the play overlay's corner buttons.
        Anchored(UI("RunProgress", (0, 0), (720, 60), [C("PlayerProgress", progressBar="HUD/RunProgress/Fill",
                                                  progressPoint=["Course/Start", "Course/Middle", "Course/FinishPoint"])], [
            Img("Back", (0, 0), (720, 40), "bar_back.png", (0.15, 0.18, 0.22, 0.7)),
            Img("Fill", (0, 0), (700, 28), "fill_bar.png", (1, 0.85, 0.2, 1), type="Filled", fillMethod="Horizontal",
                fillOrigin="Left", fillAmount=0),
            Img("Flag", (390, 0), (70, 70), "flag_finish.png", (1, 1, 1, 1)),
        ]), (0.5, 0), (0, 90)),
        UI("Energy", (-470, 0), (90, 480), [C("SpeedController", energyCount=3, speedFill="HUD/Energy/Fill")], [
            Img("Back", (0, 0), (90, 480), "energy_back.png", (0.15, 0.18, 0.22, 0.7)),
            Img("Fill", (0, 0), (70, 460), "energy_fill.png", (1, 0.85, 0.2, 1), type="Filled", fillMethod="Vertical",
                fillOrigin="Bottom", fillAmount=0),
            Img("Icon", (0, -290), (90, 90), "energy.png", (1, 0.85, 0.2, 1)),
        ]),
    ])
    objs.append(hud)
    return {"objects": objs}


LEVELS = [Level(n, row) for n, row in enumerate(LEVEL_ROWS, start=1)]


def TableText():
    """Each level's figures, a line each (`--table`, and docs/levels.md)."""
    lines = ["level length green  red clock expected spare spare% in-line obstacles energy students crowd "
             "cannons flames across held-reach"]
    for n, lv in enumerate(LEVELS, start=1):
        expected, reach, spare, in_line = CheckLevel(n, lv)
        lines.append(f"{n:5} {lv['length']:6} {lv['green']:5} {lv['red']:4} {lv['clock']:5} {expected:8.1f} "
                     f"{lv['clock'] - expected:5.1f} {100 * spare:6.0f} {in_line:7} {len(lv['obstacles']):9} "
                     f"{len(lv['energy']):6} {len(lv['students']):8} {lv['contestants']:5} {len(lv['cannons']):7} "
                     f"{len(lv['flames']):6} {len(lv['xcannons']) + len(lv['xflames']):6} {reach:10.1f}")
    return "\n".join(lines) + "\n"


def main():
    Templates()
    write("scenes/Start.json", StartScene())
    names = ["Start"]
    for n, lv in enumerate(LEVELS, start=1):
        CheckLevel(n, lv)
        write(f"scenes/Level{n}.json", LevelScene(n, lv), compact=True)
        names.append(f"Level{n}")
    write("scenes/build.json", {"scenes": names})
    if "--table" in sys.argv:
        print(TableText(), end="")
    for m in sorted(MISSING):
        print("not yet generated, left out:", m, file=sys.stderr)


if __name__ == "__main__":
    main()
