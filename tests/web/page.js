// What the page checks and benchmarks share: the zip unpacked and served on
// 127.0.0.1, Debian's headless Chromium driven through puppeteer-core, and
// screenshots of the page read as pixels. Everything started is ended by id.
'use strict';
const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const readline = require('readline');
const puppeteer = require('puppeteer-core');

const root = path.resolve(__dirname, '..', '..');

/* The zip unpacked into a folder of its own; returns the page's folder. */
function unpack(zip) {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'fretlark-web-'));
    childProcess.execFileSync('python3', ['-m', 'zipfile', '-e', zip, folder]);
    const [page] = fs.readdirSync(folder);
    return {folder, page: path.join(folder, page)};
}

/* web/serve.py on the folder, on a free port; resolves to {address, stop}. */
function serve(folder) {
    const server = childProcess.spawn('python3', [path.join(root, 'web', 'serve.py'), folder],
        {stdio: ['ignore', 'pipe', 'inherit']});
    return new Promise((resolve, reject) => {
        const lines = readline.createInterface({input: server.stdout});
        server.once('exit', code => reject(new Error(`the server ended with ${code}`)));
        lines.once('line', address => resolve({
            address,
            stop: () => new Promise(done => {
                if (server.exitCode !== null)
                    return done();
                server.once('exit', done);
                server.kill('SIGTERM');
            }),
        }));
    });
}

/* Debian's chromium, headless; the sandbox needs a user namespace root does not get here. */
function launch(extraArguments = []) {
    const args = ['--window-size=800,400', '--hide-scrollbars', ...extraArguments];
    if (process.getuid() === 0)
        args.push('--no-sandbox');
    return puppeteer.launch({
        executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
        headless: true,
        args,
    });
}

/* The ids of the browser's renderer processes, read from /proc. */
function rendererProcesses(browser) {
    const ids = [];
    const walk = id => {
        let children = [];
        try {
            children = fs.readFileSync(`/proc/${id}/task/${id}/children`, 'utf8').trim().split(/\s+/).filter(Boolean);
        } catch (error) {
            return;
        }
        for (const child of children) {
            const commandLine = fs.readFileSync(`/proc/${child}/cmdline`, 'utf8');
            if (commandLine.includes('--type=renderer') && !commandLine.includes('--extension-process'))
                ids.push(Number(child));
            walk(child);
        }
    };
    walk(browser.process().pid);
    return ids;
}

/* CPU seconds (user + system) a process has used, and its resident bytes. */
function processUsage(id) {
    const fields = fs.readFileSync(`/proc/${id}/stat`, 'utf8').split(') ')[1].split(' ');
    const ticks = Number(fields[11]) + Number(fields[12]);
    const rss = Number(fs.readFileSync(`/proc/${id}/statm`, 'utf8').split(' ')[1]) * 4096;
    return {cpuSeconds: ticks / 100, rss};
}

/* Decodes PNG screenshots into {width, height, data} in a blank page of the same browser. */
async function pngDecoder(browser) {
    const page = await browser.newPage();
    return async png => {
        const decoded = await page.evaluate(async base64 => {
            const bytes = Uint8Array.from(atob(base64), c => c.charCodeAt(0));
            const bitmap = await createImageBitmap(new Blob([bytes], {type: 'image/png'}));
            const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
            const context = canvas.getContext('2d');
            context.drawImage(bitmap, 0, 0);
            const pixels = context.getImageData(0, 0, bitmap.width, bitmap.height, {colorSpace: 'srgb'});
            let text = '';
            for (let i = 0; i < pixels.data.length; i += 0x8000)
                text += String.fromCharCode.apply(null, pixels.data.subarray(i, i + 0x8000));
            return {width: bitmap.width, height: bitmap.height, data: btoa(text)};
        }, Buffer.from(png).toString('base64'));
        return {width: decoded.width, height: decoded.height, data: Buffer.from(decoded.data, 'base64')};
    };
}

/* Gives the page's scripts deepAll(selector): the elements it selects in the
   document and in every open shadow root in it, where Qt's screen keeps its
   windows and their accessibility elements. Before the page loads. */
function addDeepQuery(page) {
    return page.evaluateOnNewDocument(() => {
        window.deepAll = selector => {
            const found = [];
            const visit = root => {
                found.push(...root.querySelectorAll(selector));
                for (const element of root.querySelectorAll('*'))
                    if (element.shadowRoot)
                        visit(element.shadowRoot);
            };
            visit(document);
            return found;
        };
    });
}

module.exports = {root, unpack, serve, launch, rendererProcesses, processUsage, pngDecoder, addDeepQuery};
