#!/usr/bin/env node
// The real-page check: the web zip served on 127.0.0.1 and played in Debian's
// headless Chromium as the end-to-end test plays the desktop window: the
// first board's pixels, the labels (as a screen reader in the page reads
// them), marks and their twins, a wrong mark and its undo, a solved game with
// its banner and dissolve, taps by touch, and 300 random taps without growth.
//   node page-check.js ZIP [pixel-ratio]   (pixel-ratio: only the checks at ratios 2 and 3)
'use strict';
const assert = require('assert/strict');
const fs = require('fs');
const {unpack, serve, launch, rendererProcesses, processUsage, pngDecoder, addDeepQuery} = require('./page');
const model = require('./model');

const PatienceMs = 20000;
const sleep = ms => new Promise(done => setTimeout(done, ms));

async function eventually(read, accept, timeoutMs = PatienceMs) {
    const deadline = Date.now() + timeoutMs;
    let value = await read();
    while (!accept(value) && Date.now() < deadline) {
        await sleep(20);
        value = await read();
    }
    return value;
}

class PageUnderTest {
    constructor(page, decode) {
        this.page = page;
        this.decode = decode;
    }

    async open(address) {
        await this.page.goto(address);
        const screen = await this.page.waitForSelector('#screen');
        this.origin = await screen.boundingBox();
    }

    /* An area of the window's client area as the browser composes it, as PNG. */
    screenshot(area) {
        return this.page.screenshot({
            clip: {x: this.origin.x + area.x, y: this.origin.y + area.y, width: area.width, height: area.height},
            captureBeyondViewport: false,
        });
    }

    async grab() { return this.decode(await this.screenshot({x: 0, y: 0, ...model.ClientSize})); }

    async grabBoard() { return this.decode(await this.screenshot(model.BoardArea)); }

    async press(row, column) {
        const point = model.clientPoint(row, column);
        await this.page.mouse.click(this.origin.x + point.x, this.origin.y + point.y);
    }

    async tap(x, y) { await this.page.touchscreen.tap(this.origin.x + x, this.origin.y + y); }

    /* The texts a screen reader reads from the page, once Qt's accessibility is on. */
    async texts() {
        return this.page.evaluate(() => deepAll('textarea').map(area => area.textContent));
    }

    async enableScreenReader() {
        await this.page.evaluate(() => {
            const button = deepAll('button').find(b => b.innerText === 'Enable Screen Reader');
            button?.click();
        });
    }

    async note() {
        const texts = await this.texts();
        return model.NoteNames.findIndex(name => texts.includes(name));
    }

    async status() {
        return (await this.texts()).find(text => text.startsWith('残り')) ?? '';
    }
}

const checks = [];
const check = (name, run) => checks.push({name, run});

check('first frame shows the board and the opening texts', async t => {
    const board = await eventually(() => t.grabBoard(), b => model.boardFaults(b).length === 0);
    assert.deepEqual(model.boardFaults(board), []);
    assert.equal(await eventually(() => t.status(), s => s === model.statusText(4, 0)), model.statusText(4, 0));
    assert.ok((await t.note()) >= 0, `no note name among ${JSON.stringify(await t.texts())}`);
    assert.equal(await t.page.title(), 'Fretlark');
    const icon = await t.page.evaluate(() => [...document.querySelectorAll('link[rel=icon]')].map(l => l.href));
    for (const href of icon)
        assert.equal((await fetch(href)).status, 200, href);
});

check('a left press marks its place and its twin, a second takes them away', async t => {
    const before = await t.grab();
    const note = await t.note();
    const fret = model.fretOf(note, 0);
    await t.press(0, fret);
    const marks = model.describe(model.marksOfPress(0, fret));
    assert.equal(model.describe(model.markedCells(await eventually(() => t.grabBoard(),
        b => model.describe(model.markedCells(b)) === marks))), marks);
    assert.equal(await eventually(() => t.status(), s => s === model.statusText(3, 0)), model.statusText(3, 0));
    await t.press(0, fret);
    const restored = await eventually(() => t.grab(), g => model.same(g, before));
    assert.ok(model.same(restored, before), 'taking the mark away did not restore every pixel');
    assert.equal(await t.status(), model.statusText(4, 0));
});

check('a wrong mark counts as a mistake and its undo restores the board', async t => {
    const before = await t.grab();
    const note = await t.note();
    const wrong = (model.fretOf(note, 1) + 5) % 12;
    await t.press(1, wrong + 12 < 16 ? wrong + 12 : wrong);
    const marks = model.describe(model.marksOfPress(1, wrong));
    assert.equal(model.describe(model.markedCells(await eventually(() => t.grabBoard(),
        b => model.describe(model.markedCells(b)) === marks))), marks);
    assert.equal(await eventually(() => t.status(), s => s === model.statusText(4, 1)), model.statusText(4, 1));
    const marked = await t.grab();
    assert.ok(!model.same(model.crop(marked, {x: 384, y: 200, width: 313, height: 52}),
        model.crop(before, {x: 384, y: 200, width: 313, height: 52})), 'the status line did not change on screen');
    await t.press(1, wrong);
    assert.ok(model.same(await eventually(() => t.grab(), g => model.same(g, before)), before),
        'the undo did not restore every pixel');
    assert.equal(await t.status(), model.statusText(4, 0));
});

check('a tap by touch is a left press', async t => {
    const note = await t.note();
    const fret = model.fretOf(note, 2);
    const point = model.clientPoint(2, fret);
    await t.tap(point.x, point.y);
    assert.equal(await eventually(() => t.status(), s => s === model.statusText(3, 0)), model.statusText(3, 0));
    await t.tap(point.x, point.y);
    assert.equal(await eventually(() => t.status(), s => s === model.statusText(4, 0)), model.statusText(4, 0));
});

check('a solved game shows the banner, then dissolves into a fresh game', async t => {
    const freshPng = await t.screenshot(model.BoardArea);
    const note = await t.note();
    const presses = [];
    for (let row = 0; row < model.StringCount; ++row) {
        const column = model.fretOf(note, row);
        presses.push([row, column < 4 ? column + 12 : column]);
    }
    for (const [row, column] of presses.slice(0, -1))
        await t.press(row, column);
    assert.equal(await eventually(() => t.status(), s => s === model.statusText(1, 0)), model.statusText(1, 0));
    // Screenshots as fast as they come, read once the board stands fresh again.
    await t.press(...presses.at(-1));
    const shots = [];
    const started = Date.now();
    let settled = false;
    while (Date.now() - started < PatienceMs) {
        shots.push(await t.screenshot(model.BoardArea));
        // A board without marks looks the same whatever note it asks for.
        if (Buffer.compare(shots.at(-1), freshPng) === 0) {
            settled = true;
            break;
        }
    }
    const boards = [];
    for (const shot of shots)
        boards.push(await t.decode(shot));
    assert.ok(settled, `the board never turned fresh; it shows marks at ${model.describe(model.markedCells(boards.at(-1)))}`);
    console.log(`  dissolve seen over ${Date.now() - started} ms in ${boards.length} screenshots`);
    const excess = (board, x, y) => model.gray(model.pixel(board, x, y)) - model.gray(model.pixel(boards.at(-1), x, y));
    let brightest = null, mostBright = -1;
    for (const board of boards) {
        let bright = 0;
        for (let y = 0; y < board.height; ++y)
            for (let x = 0; x < board.width; ++x)
                bright += excess(board, x, y) > 80;
        if (bright > mostBright)
            mostBright = bright, brightest = board;
    }
    assert.ok(mostBright > 500, `only ${mostBright} banner pixels`);
    const strength = board => {
        let sum = 0, count = 0;
        for (let y = 0; y < board.height; ++y)
            for (let x = 0; x < board.width; ++x)
                if (excess(brightest, x, y) > 80)
                    sum += excess(board, x, y), ++count;
        return sum / count;
    };
    const strongest = strength(brightest);
    assert.ok(boards.some(b => strength(b) > 0.25 * strongest && strength(b) < 0.75 * strongest),
        'the banner vanished without a visible dissolve');
    assert.equal(await eventually(() => t.status(), s => s === model.statusText(4, 0)), model.statusText(4, 0));
    const next = await t.note();
    assert.ok(next >= 0 && next !== note, `the new game asks for ${model.NoteNames[next]} after ${model.NoteNames[note]}`);
});

check('300 random taps leave the page no larger than it was', async t => {
    const [renderer] = t.renderers;
    const tapBoard = async count => {
        for (let i = 0; i < count; ++i)
            await t.tap(model.BoardArea.x + Math.floor(Math.random() * model.BoardArea.width),
                model.BoardArea.y + Math.floor(Math.random() * model.BoardArea.height));
    };
    await tapBoard(50);
    await sleep(2000);
    const before = processUsage(renderer).rss;
    await tapBoard(300);
    await sleep(2000);
    const after = processUsage(renderer).rss;
    const growth = (after - before) / 1048576;
    console.log(`  renderer ${(before / 1048576).toFixed(1)} MB before, ${(after / 1048576).toFixed(1)} MB after`);
    assert.ok(growth < 8, `the renderer grew by ${growth.toFixed(1)} MB over 300 taps`);
    assert.match(await t.status(), /^残り: \d, 間違い: \d+$/);
});

/* The board on a screen of `ratio` device pixels to the CSS pixel, as on a
   phone: drawn in device pixels, as the desktop draws it at a scale factor.
   Its frets (4 board pixels wide) and strings (2) are solid to the device
   pixels their edges fall on, which no board the browser scales up keeps;
   the outline of the dot at fret 5 has detail finer than a CSS pixel, which
   no enlargement of a board drawn in CSS pixels has; and the board reads as
   the model expects. */
async function boardAtPixelRatio(browser, address, decode, ratio) {
    const page = await browser.newPage();
    try {
        await page.setViewport({width: 800, height: 400, deviceScaleFactor: ratio});
        // The fault scripts/test-web --planted plants: a page told its screen
        // has one device pixel to the CSS pixel, so the browser scales Qt's canvas up.
        if (process.env.FRETLARK_PLANTED_FAULT === 'pixel-ratio')
            await page.evaluateOnNewDocument(() => Object.defineProperty(window, 'devicePixelRatio', {get: () => 1}));
        const t = new PageUnderTest(page, decode);
        await t.open(address);
        const shot = await eventually(() => t.grabBoard(),
            b => b.width === model.BoardArea.width * ratio && model.boardFaults(model.sampled(b, ratio)).length === 0);
        assert.equal(shot.width, model.BoardArea.width * ratio, 'the board was not taken at the device pixels');
        assert.deepEqual(model.boardFaults(model.sampled(shot, ratio)), []);
        const device = css => css * ratio;
        const faults = [];
        for (let fret = 1; fret < model.DrawnColumns; ++fret) {
            const x = fret * model.CellSize;
            for (let dx = Math.ceil(device(x - 2)); dx < Math.floor(device(x + 2)); ++dx)
                if (!model.equals(model.pixel(shot, dx, Math.floor(device(10))), model.Olive))
                    faults.push(`fret ${fret} at device x=${dx}`);
        }
        for (let row = 0; row < model.StringCount; ++row) {
            const y = row * model.CellSize + model.CellSize / 2;
            for (let dy = Math.ceil(device(y - 1)); dy < Math.floor(device(y + 1)); ++dy)
                if (!model.equals(model.pixel(shot, Math.floor(device(60)), dy), model.Gray))
                    faults.push(`string ${row} at device y=${dy}`);
        }
        assert.deepEqual(faults, [], 'lines not solid to their device pixels');
        let finer = false;
        for (let dy = device(71); dy < device(89) && !finer; ++dy)
            for (let dx = device(211); dx < device(229) && !finer; ++dx)
                finer = !model.equals(model.pixel(shot, dx, dy), model.pixel(shot, dx - dx % ratio, dy - dy % ratio));
        assert.ok(finer, 'the dot at fret 5 is no finer than its CSS pixels');
    } finally {
        await page.close();
    }
}

async function main() {
    const zip = process.argv[2];
    const {folder, page: pageFolder} = unpack(zip);
    const server = await serve(pageFolder);
    const browser = await launch();
    let failed = 0;
    try {
        const decode = await pngDecoder(browser);
        const page = await browser.newPage();
        await page.emulate({viewport: {width: 800, height: 400, deviceScaleFactor: 1, hasTouch: true}, userAgent: await browser.userAgent()});
        const errors = [];
        page.on('pageerror', error => errors.push(String(error)));
        await addDeepQuery(page);
        const t = new PageUnderTest(page, decode);
        await t.open(server.address);
        await t.enableScreenReader();
        t.renderers = rendererProcesses(browser);
        const only = process.argv[3];
        for (const {name, run} of only ? [] : checks) {
            try {
                await run(t);
                console.log(`PASS: ${name}`);
            } catch (error) {
                ++failed;
                console.log(`FAIL: ${name}\n  ${error.message}`);
            }
        }
        for (const ratio of [2, 3]) {
            const name = `the board at a device pixel ratio of ${ratio}`;
            try {
                await boardAtPixelRatio(browser, server.address, decode, ratio);
                console.log(`PASS: ${name}`);
            } catch (error) {
                ++failed;
                console.log(`FAIL: ${name}\n  ${error.message}`);
            }
        }
        if (errors.length) {
            ++failed;
            console.log(`FAIL: the page raised ${errors.join('; ')}`);
        }
    } finally {
        await browser.close();
        await server.stop();
        fs.rmSync(folder, {recursive: true, force: true});
    }
    console.log(failed ? `${failed} page checks failed` : 'the page checks passed');
    process.exit(failed ? 1 : 0);
}

main().catch(error => { console.error(error); process.exit(1); });
