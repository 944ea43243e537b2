"""Prints scripts/bench's table: medians over the runs of the program's figures
(over every start for start-up), their floors' and the ratios, checked against
the targets, with press-to-screen latency over the presses of all runs; then
bench_crossfade's kernels against the reference blend, the memcpy floor and the
vectorised two-reads-one-write floor.

usage: summary.py RESULTS.tsv REFRESH_HZ [CROSSFADE.json]
"""
import collections
import json
import statistics
import sys


def medians(path):
    values = collections.defaultdict(list)
    with open(path) as results:
        for line in results:
            _, figure, who, value = line.split("\t")
            values[figure, who].append(float(value))
    runs = len({line.split("\t", 1)[0] for line in open(path)})
    return {key: statistics.median(found) for key, found in values.items()}, runs, values


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))] if ordered else float("nan")


def ratio(value, floor):
    return value / floor if floor > 0 else float("inf") if value > 0 else 1.0


def table(rows):
    widths = [max(len(str(row[i])) for row in rows) for i in range(len(rows[0]))]
    for row in rows:
        print("  ".join(str(cell).ljust(width) for cell, width in zip(row, widths)).rstrip())


def main():
    med, runs, raw = medians(sys.argv[1])
    refresh = float(sys.argv[2] or 0)
    m = lambda figure, who: med.get((figure, who), float("nan"))
    rows = [("figure", "program", "floor", "floor is", "ratio", "target", "met")]

    def row(name, figure, floor_who, fmt, target=None, ok=None, floor_figure=None):
        value, floor = m(figure, "program"), m(floor_figure or figure, floor_who)
        r = ratio(value, floor)
        rows.append((name, fmt % value, fmt % floor, floor_who, "%.2fx" % r, target or "",
                     "" if ok is None else ("yes" if ok(value, r) else "NO")))

    row("idle CPU, % of a core", "idle.cpu", "timer", "%.3f", "< 0.2 %", lambda v, r: v < 0.2)
    row("idle CPU, % of a core", "idle.cpu", "paint", "%.3f")
    row("  the same from schedstat", "idle.cpu_exact", "paint", "%.3f", "< 0.2 %", lambda v, r: v < 0.2)
    row("idle wake-ups per s", "idle.wakeups", "timer", "%.1f", "< 5 /s", lambda v, r: v < 5)
    row("idle wake-ups per s", "idle.wakeups", "paint", "%.1f")
    rows.append(("Xvfb CPU while idle, %", "%.3f" % m("idle.cpu", "xvfb"), "", "", "", "", ""))
    row("fade CPU, % of a core", "fade.cpu", "timer", "%.2f")
    row("  the same from schedstat", "fade.cpu_exact", "timer", "%.2f", "<= 3x floor", lambda v, r: r <= 3)
    row("fade wake-ups per s", "fade.wakeups", "timer", "%.0f")
    rows.append(("Xvfb CPU during fade, %", "%.2f" % m("fade.cpu", "xvfb"), "", "", "", "", ""))
    rows.append(("fade frames presented", "%.0f" % m("fade.frames", "program"), "", "", "", "", ""))
    fps = m("fade.fps", "program")
    rows.append(("fade frames per s", "%.1f" % fps, "%g" % refresh, "refresh", "%.2fx" % ratio(fps, refresh),
                 ">= 0.95x refresh", "yes" if ratio(fps, refresh) >= 0.95 else "NO"))
    starts = len(raw.get(("startup", "program"), []))
    row("start-up to first board, ms (%d starts)" % starts, "startup", "paint", "%.1f")
    row("start-up to first board, ms (%d starts)" % starts, "startup", "labels", "%.1f", "<= 1.0x floor",
        lambda v, r: r <= 1.0)
    row("peak resident memory, MiB", "peak.mib", "paint", "%.2f")
    row("peak resident memory, MiB", "peak.mib", "labels", "%.2f", "<= 1.0x floor", lambda v, r: r <= 1.0)
    row("peak resident memory, MiB", "peak.mib", "timer", "%.2f")

    floor_presses = raw.get(("press.idle", "press"), [])
    for phase, label in (("idle", "at rest"), ("fade", "during a fade")):
        presses = raw.get(("press." + phase, "program"), [])
        for name, share in (("p50", 0.5), ("p95", 0.95), ("max", 1.0)):
            value, floor = percentile(presses, share), percentile(floor_presses, share)
            r = ratio(value, floor)
            target, met = "", ""
            if name == "p95" and phase == "idle":
                target, met = "<= 2x floor", "yes" if r <= 2 else "NO"
            elif name == "p95" and refresh > 0:
                # During a fade a change waits for the next refresh, one frame per refresh.
                bound = 1000 / refresh + floor
                target, met = "<= a refresh + floor", "yes" if value <= bound else "NO"
            rows.append(("press to screen %s, %s, ms (%d presses)" % (label, name, len(presses)), "%.2f" % value,
                         "%.2f" % floor, "press", "%.2fx" % r, target, met))

    variants(med, raw)
    print("\nFretlark beside bare Qt windows: medians of %d runs; QScreen::refreshRate() = %g Hz" % (runs, refresh))
    print("floors: timer = bare window with a 1 ms timer, paint = bare window that paints once,")
    print("        labels = paint with the program's two labels and first texts")
    print("        press = bare window that repaints on press (latency over %d presses of all runs)"
          % len(raw.get(("press.idle", "press"), [])))
    print("CPU from utime+stime in /proc/PID/stat (10 ms ticks) and, exact, from the threads' schedstat\n")
    table(rows)
    if len(sys.argv) > 3:
        crossfade(sys.argv[3])


def variants(med, raw):
    """Other builds of the program (scripts/bench's VARIANTS) against the program."""
    names = sorted({who for (figure, who) in raw if figure == "variantfade.cpu_exact" and who != "program"})
    if not names:
        return
    rows = [("build", "start-up ms", "- program", "memory MiB", "x program", "fade CPU %", "x program")]
    base = {figure: med.get((figure, "program"), float("nan"))
            for figure in ("startup", "startpeak.mib", "variantfade.cpu_exact")}
    for who in ["program"] + names:
        value = {figure: med.get((figure, who), float("nan")) for figure in base}
        rows.append((who, "%.1f" % value["startup"], "%+.1f" % (value["startup"] - base["startup"]),
                     "%.2f" % value["startpeak.mib"], "%.3fx" % ratio(value["startpeak.mib"], base["startpeak.mib"]),
                     "%.2f" % value["variantfade.cpu_exact"],
                     "%.2fx" % ratio(value["variantfade.cpu_exact"], base["variantfade.cpu_exact"])))
    starts = len(raw.get(("startup", "program"), []))
    print("\nVariants beside the program: medians over %d starts each (memory 0.5 s after the first board)"
          " and over the runs' fades, each alone\n" % starts)
    table(rows)


def crossfade(path):
    with open(path) as report:
        found = json.load(report)["benchmarks"]
    # The fastest repetition where the program gives it, else the median.
    best = {}
    for kind in ("median", "min"):
        for entry in found:
            if entry.get("aggregate_name") == kind and not entry.get("error_occurred"):
                best[entry["run_name"]] = (entry["real_time"], entry.get("label", ""), entry["time_unit"])
    copy = next((time for name, (time, _, _) in best.items() if name.startswith("copyFloor")), None)
    references = {name.split("/", 1)[1]: time for name, (time, _, _) in best.items()
                  if name.startswith("reference/")}
    # The same instruction set's two-reads-one-write loop: how far a kernel is from memory speed.
    floors = {label: time for name, (time, label, _) in best.items() if name.startswith("twoReadsOneWriteFloor")}
    rows = [("kernel", "label", "time per frame", "x reference", "x memcpy", "x 2-read floor")]
    for name, (time, label, unit) in best.items():
        boards = next((part for part in name.split("/") if part.startswith("boards:")), None)
        reference = references.get(boards)
        floor = floors.get(label) if name.startswith("blender/") else None
        rows.append((name, label, "%.2f %s" % (time, unit),
                     "%.2f" % (time / reference) if reference else "",
                     "%.2f" % (time / copy) if copy else "",
                     "%.2f" % (time / floor) if floor else ""))
    print("\nbench_crossfade (one 640x160 RGB frame per iteration; fastest of 5 repetitions)\n")
    table(rows)


main()
