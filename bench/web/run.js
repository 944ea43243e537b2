#!/usr/bin/env node
// The web build's costs beside a bare Qt for WebAssembly page built the same
// way (floor_web: a colour and the program's two labels), side by side in one
// run in Debian's headless Chromium, each page in a browser of its own, their
// order swapped every run:
// - download: every file the page loads, raw, gzip -9 and brotli -q 11, and
//   what removable parts cost;
// - start: navigation to the first frame that shows the board (the floor: its
//   colour), read in the page where Qt hands the frame to the canvas;
// - idle: timer and animation-frame callbacks and frames in the page, and the
//   renderer's CPU read from /proc, while nothing changes;
// - fade: frames a second while a solved board dissolves, against the page's
//   own animation frames a second over the same time;
// - press: from a press's event to the frame that shows its mark.
// With a third folder, the program built without catching C++ exceptions is
// measured beside them the same way: what catching costs in bytes and speed.
//   node run.js ZIP FLOOR_FOLDER [UNCAUGHT_FOLDER]   (RUNS=5 IDLE_SECONDS=10 PRESSES=20)
'use strict';
const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const {unpack, serve, launch, rendererProcesses, processUsage, addDeepQuery} = require('../../tests/web/page');
const model = require('../../tests/web/model');

const Runs = Number(process.env.RUNS || 5);
const IdleSeconds = Number(process.env.IDLE_SECONDS || 10);
const Presses = Number(process.env.PRESSES || 20);
const sleep = ms => new Promise(done => setTimeout(done, ms));

// Installed before the page's own scripts: counts what wakes the page and
// records every frame Qt hands to a canvas, with the first that shows the
// board (white open-string column and an olive fret) or the floor's colour.
function instrument() {
    const record = window.__bench = {timers: 0, frames: 0, flushes: [], firstBoard: null, firstFloor: null, presses: []};
    const wrap = (name, counter) => {
        const original = window[name];
        window[name] = function (callback, ...rest) {
            const wrapped = typeof callback === 'function'
                ? function (...args) { ++record[counter]; return callback.apply(this, args); } : callback;
            return original.call(window, wrapped, ...rest);
        };
    };
    wrap('setTimeout', 'timers');
    wrap('setInterval', 'timers');
    wrap('requestAnimationFrame', 'frames');
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
        const now = performance.now();
        put.call(this, image, ...rest);
        record.flushes.push(now);
        const ratio = image.width / 697;
        const at = (x, y) => {
            const i = (Math.floor(y * ratio) * image.width + Math.floor(x * ratio)) * 4;
            return [image.data[i], image.data[i + 1], image.data[i + 2]];
        };
        const is = (p, q) => p[0] === q[0] && p[1] === q[1] && p[2] === q[2];
        if (record.firstBoard === null && is(at(34, 34), [255, 255, 255]) && is(at(24 + 39, 30), [128, 128, 0]))
            record.firstBoard = now;
        if (record.firstFloor === null && is(at(10, 10), [0x12, 0x34, 0x56]))
            record.firstFloor = now;
    };
    window.addEventListener('pointerdown', event => record.presses.push(event.timeStamp), true);
}

const gzipSize = bytes => zlib.gzipSync(bytes, {level: 9}).length;
const brotliSize = bytes => zlib.brotliCompressSync(bytes, {params: {[zlib.constants.BROTLI_PARAM_QUALITY]: 11}}).length;
const sizes = files => files.reduce((total, file) => {
    const bytes = fs.readFileSync(file);
    return {raw: total.raw + bytes.length, gzip: total.gzip + gzipSize(bytes), brotli: total.brotli + brotliSize(bytes)};
}, {raw: 0, gzip: 0, brotli: 0});

/* The program's own page shell loading program NAME of folder BUILD instead. */
function pageOf(pageFolder, build, name, into) {
    fs.mkdirSync(into, {recursive: true});
    const shell = fs.readFileSync(path.join(pageFolder, 'index.html'), 'utf8')
        .replaceAll('fretlark.js', `${name}.js`).replaceAll('fretlark_entry', `${name}_entry`);
    fs.writeFileSync(path.join(into, 'index.html'), shell);
    for (const file of [`${name}.js`, `${name}.wasm`])
        fs.copyFileSync(path.join(build, file), path.join(into, file));
    for (const file of ['qtloader.js', 'fretlark.svg', 'fretlark-32.png'])
        fs.copyFileSync(path.join(pageFolder, file), path.join(into, file));
    return into;
}

async function waitFor(page, test, timeoutMs = 60000, ...args) {
    const deadline = Date.now() + timeoutMs;
    while (Date.now() < deadline) {
        const value = await page.evaluate(test, ...args);
        if (value !== null && value !== undefined && value !== false)
            return value;
        await sleep(20);
    }
    throw new Error(`timed out waiting for ${test}`);
}

const counts = page => page.evaluate(() => ({timers: __bench.timers, frames: __bench.frames, flushes: __bench.flushes.length}));

/* What a page costs, opened once in a browser of its own. */
async function measure(address, isProgram) {
    const browser = await launch();
    try {
        const page = await browser.newPage();
        await page.setViewport({width: 800, height: 400, deviceScaleFactor: 1});
        await page.evaluateOnNewDocument(instrument);
        await addDeepQuery(page);
        await page.goto(address);
        const start = await waitFor(page, isProgram ? () => __bench.firstBoard : () => __bench.firstFloor);
        // Settled: the first fade (none: the first board shows at once) and start-up work over.
        await sleep(2000);
        const [renderer] = rendererProcesses(browser);
        const before = await counts(page), cpuBefore = processUsage(renderer).cpuSeconds;
        await sleep(IdleSeconds * 1000);
        const after = await counts(page), cpuAfter = processUsage(renderer).cpuSeconds;
        const result = {
            startMs: start,
            idle: {timers: after.timers - before.timers, frames: after.frames - before.frames,
                flushes: after.flushes - before.flushes, cpuMs: (cpuAfter - cpuBefore) * 1000},
        };
        if (isProgram)
            Object.assign(result, await play(page));
        return result;
    } finally {
        await browser.close();
    }
}

/* Presses on the program's page, then a solved game's fade. */
async function play(page) {
    const origin = await (await page.$('#screen')).boundingBox();
    const click = async (row, column) => {
        const point = model.clientPoint(row, column);
        await page.mouse.click(origin.x + point.x, origin.y + point.y);
    };
    // The asked note, as a screen reader in the page reads it.
    await page.evaluate(() => deepAll('button')
        .find(b => b.innerText === 'Enable Screen Reader')?.click());
    const note = await waitFor(page, names => {
        const texts = deepAll('textarea').map(area => area.textContent);
        const index = names.findIndex(name => texts.includes(name));
        return index >= 0 ? index : null;
    }, 10000, model.NoteNames).catch(() => null);
    if (note === null)
        throw new Error('the note could not be read');
    const wrongColumn = (model.fretOf(note, 1) + 5) % 12;
    const pressMs = [];
    for (let i = 0; i < Presses; ++i) {
        const flushesBefore = (await counts(page)).flushes;
        await click(1, wrongColumn);
        // The first frame Qt hands to the canvas after the press's event.
        const delay = await waitFor(page, n => {
            const pressed = __bench.presses.at(-1);
            const shown = __bench.flushes.slice(n).find(t => t >= pressed);
            return shown === undefined ? null : shown - pressed;
        }, 5000, flushesBefore).catch(() => null);
        if (delay === null)
            throw new Error('a press never reached the screen');
        pressMs.push(delay);
        await sleep(100);
    }
    // Presses come in pairs, so the board is back as it was; now solve it.
    await sleep(300);
    const presses = [0, 1, 2, 3].map(row => [row, model.fretOf(note, row)]);
    for (const [row, column] of presses.slice(0, -1))
        await click(row, column);
    await sleep(300);
    // The page's own animation frames, counted beside the fade's.
    await page.evaluate(() => {
        __bench.ownFrames = [];
        const count = time => { __bench.ownFrames.push(time); if (__bench.ownFrames.length < 600) requestAnimationFrame(count); };
        requestAnimationFrame(count);
    });
    await sleep(200);
    const fadeFrom = (await counts(page)).flushes;
    await click(...presses.at(-1));
    // The fade is over when no frame has come for half a second.
    await waitFor(page, () => __bench.flushes.length && performance.now() - __bench.flushes.at(-1) > 500, 10000);
    const fade = await page.evaluate(from => {
        const flushes = __bench.flushes.slice(from + 1); // the first shows the banner at full weight
        const first = flushes[0], last = flushes.at(-1);
        const own = __bench.ownFrames.filter(t => t >= first && t <= last);
        return {ms: last - first, frames: flushes.length - 1, ownFrames: own.length - 1};
    }, fadeFrom);
    return {pressMs, fade};
}

const median = values => {
    const sorted = [...values].sort((a, b) => a - b);
    const middle = Math.floor(sorted.length / 2);
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

async function main() {
    const [zip, floorBuild, uncaughtBuild] = process.argv.slice(2);
    const {folder, page: pageFolder} = unpack(zip);
    const folders = {program: pageFolder, floor: pageOf(pageFolder, floorBuild, 'floor_web', path.join(folder, 'floor'))};
    if (uncaughtBuild)
        folders.uncaught = pageOf(pageFolder, uncaughtBuild, 'fretlark', path.join(folder, 'uncaught'));
    const pages = Object.keys(folders);
    const servers = {};
    for (const which of pages)
        servers[which] = await serve(folders[which]);
    try {
        const loaded = dir => ['index.html', 'qtloader.js', 'fretlark-32.png', 'fretlark.svg',
            ...fs.readdirSync(dir).filter(f => /\.(js|wasm)$/.test(f) && f !== 'qtloader.js')].map(f => path.join(dir, f));
        const download = Object.fromEntries(pages.map(which => [which, sizes(loaded(folders[which]))]));
        const runs = Object.fromEntries(pages.map(which => [which, []]));
        for (let run = 0; run < Runs; ++run) {
            // Every page first, last and between in turn.
            const order = pages.map((_, i) => pages[(i + run) % pages.length]);
            for (const which of order)
                runs[which].push(await measure(servers[which].address, which !== 'floor'));
            console.error(`run ${run + 1} of ${Runs}: ${order.map(which => `${which} ${runs[which].at(-1).startMs.toFixed(1)} ms`).join(', ')}`);
        }
        const sum = (list, read) => list.reduce((total, r) => total + read(r), 0);
        const fadeRate = r => r.fade.frames / r.fade.ms * 1000, ownRate = r => r.fade.ownFrames / r.fade.ms * 1000;
        const summary = {
            runs: Runs, idleSeconds: IdleSeconds, presses: Presses,
            download,
            startMs: {program: median(runs.program.map(r => r.startMs)), floor: median(runs.floor.map(r => r.startMs))},
            idle: Object.fromEntries(['program', 'floor'].map(which => [which, {
                timers: sum(runs[which], r => r.idle.timers), frames: sum(runs[which], r => r.idle.frames),
                flushes: sum(runs[which], r => r.idle.flushes),
                cpuMsPerSecond: median(runs[which].map(r => r.idle.cpuMs / IdleSeconds)),
            }])),
            fade: {
                framesPerSecond: median(runs.program.map(fadeRate)),
                pageFramesPerSecond: median(runs.program.map(ownRate)),
                ratio: median(runs.program.map(r => fadeRate(r) / ownRate(r))),
                ms: median(runs.program.map(r => r.fade.ms)),
            },
            pressMs: {median: median(runs.program.flatMap(r => r.pressMs)), max: Math.max(...runs.program.flatMap(r => r.pressMs))},
        };
        summary.startRatio = summary.startMs.program / summary.startMs.floor;
        if (runs.uncaught) {
            const list = runs.uncaught;
            summary.uncaught = {
                startMs: median(list.map(r => r.startMs)),
                fade: {framesPerSecond: median(list.map(fadeRate)), ratio: median(list.map(r => fadeRate(r) / ownRate(r)))},
                pressMs: {median: median(list.flatMap(r => r.pressMs)), max: Math.max(...list.flatMap(r => r.pressMs))},
                idle: {timers: sum(list, r => r.idle.timers), frames: sum(list, r => r.idle.frames),
                    flushes: sum(list, r => r.idle.flushes)},
            };
        }
        console.log(JSON.stringify(summary, null, 2));
    } finally {
        for (const which of pages)
            await servers[which].stop();
        fs.rmSync(folder, {recursive: true, force: true});
    }
}

main().catch(error => { console.error(error); process.exit(1); });
