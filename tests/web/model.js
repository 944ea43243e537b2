// The window as a player sees it in the page, written from what it shows (as
// tests/support/windowmodel.cpp is for the desktop): where the board and the
// labels lie, the board's colours and cells, and the notes of a bass in
// standard tuning. Images are {width, height, data} with RGBA bytes.
'use strict';

const ClientSize = {width: 697, height: 252};
const BoardArea = {x: 24, y: 24, width: 640, height: 160};
const CellSize = 40;
const StringCount = 4;
const PitchColumns = 12;
const DrawnColumns = 16;
const NoteNames = ['C', 'Db', 'D', 'Eb', 'E', 'F', 'Gb', 'G', 'Ab', 'A', 'Bb', 'B'];
// The open strings from the top of the board down, G D A E, in semitones above C.
const OpenString = [7, 2, 9, 4];
const StringRows = [19, 20, 59, 60, 99, 100, 139, 140];

const noteAt = (row, fret) => (OpenString[row] + fret) % 12;
const fretOf = (note, row) => (((note - OpenString[row]) % 12) + 12) % 12;
const statusText = (remaining, mistakes) => `残り: ${remaining}, 間違い: ${mistakes}`;
const isStringRow = y => StringRows.includes(y);

/* A point of the window in the cell at (row, drawnColumn), its centre by default. */
const clientPoint = (row, column, inCell = {x: CellSize / 2, y: CellSize / 2}) =>
    ({x: BoardArea.x + column * CellSize + inCell.x, y: BoardArea.y + row * CellSize + inCell.y});

/* The cells a left press on (row, drawnColumn) marks: its place, and its twin twelve columns on. */
function marksOfPress(row, drawnColumn) {
    const column = drawnColumn % PitchColumns;
    const cells = [[row, column]];
    if (column + PitchColumns < DrawnColumns)
        cells.push([row, column + PitchColumns]);
    return cells;
}
const describe = cells => cells.length === 0 ? 'none'
    : cells.map(([row, column]) => [row, column]).sort((a, b) => a[0] - b[0] || a[1] - b[1])
        .map(([row, column]) => `row ${row} column ${column}`).join(', ');

const pixel = (image, x, y) => {
    const i = (y * image.width + x) * 4;
    return [image.data[i], image.data[i + 1], image.data[i + 2]];
};
const crop = (image, area) => {
    const data = new Uint8Array(area.width * area.height * 4);
    for (let y = 0; y < area.height; ++y) {
        const from = ((area.y + y) * image.width + area.x) * 4;
        data.set(image.data.subarray(from, from + area.width * 4), y * area.width * 4);
    }
    return {width: area.width, height: area.height, data};
};
const same = (a, b) => a.width === b.width && a.height === b.height && Buffer.compare(Buffer.from(a.data), Buffer.from(b.data)) === 0;
const isBlue = ([r, g, b]) => b >= 200 && r <= 60 && g <= 60;
const equals = (p, q) => p[0] === q[0] && p[1] === q[1] && p[2] === q[2];
const White = [255, 255, 255], Olive = [128, 128, 0], Gray = [128, 128, 128];
const gray = ([r, g, b]) => (r * 11 + g * 16 + b * 5) / 32;

/* Cells of a board image whose centre carries a blue mark. */
function markedCells(board) {
    const cells = [];
    for (let row = 0; row < StringCount; ++row)
        for (let column = 0; column < DrawnColumns; ++column) {
            const cx = column * CellSize + CellSize / 2, cy = row * CellSize + CellSize / 2;
            let blue = true;
            for (let y = cy - 2; y <= cy + 2 && blue; ++y)
                for (let x = cx - 2; x <= cx + 2 && blue; ++x)
                    blue = isBlue(pixel(board, x, y));
            if (blue)
                cells.push([row, column]);
        }
    return cells;
}

/* Cells with any pixel unlike the reference board. */
function changedCells(board, reference) {
    const cells = [];
    for (let row = 0; row < StringCount; ++row)
        for (let column = 0; column < DrawnColumns; ++column) {
            let unchanged = true;
            for (let y = row * CellSize; y < (row + 1) * CellSize && unchanged; ++y)
                for (let x = column * CellSize; x < (column + 1) * CellSize && unchanged; ++x)
                    unchanged = equals(pixel(board, x, y), pixel(reference, x, y));
            if (!unchanged)
                cells.push([row, column]);
        }
    return cells;
}

const hasBlue = board => {
    for (let y = 0; y < board.height; ++y)
        for (let x = 0; x < board.width; ++x)
            if (isBlue(pixel(board, x, y)))
                return true;
    return false;
};

/* What is wrong with a fresh board, one line per fault; empty when it is as designed. */
/* The image at one pixel per `ratio` x `ratio` square: each square's top left. */
function sampled(image, ratio) {
    const width = Math.floor(image.width / ratio), height = Math.floor(image.height / ratio);
    const data = Buffer.alloc(width * height * 4);
    for (let y = 0; y < height; ++y)
        for (let x = 0; x < width; ++x)
            image.data.copy(data, (y * width + x) * 4, ((y * ratio) * image.width + x * ratio) * 4,
                ((y * ratio) * image.width + x * ratio) * 4 + 4);
    return {width, height, data};
}

function boardFaults(board) {
    if (board.width !== BoardArea.width || board.height !== BoardArea.height)
        return ['no board to read'];
    const faults = [];
    let notWhite = 0;
    for (let y = 0; y < board.height; ++y)
        for (let x = 0; x <= 37; ++x)
            notWhite += !isStringRow(y) && !equals(pixel(board, x, y), White);
    if (notWhite)
        faults.push(`${notWhite} pixels of the open-string column are not white`);
    for (const y of StringRows) {
        let notGray = 0;
        for (let x = 0; x < board.width; ++x)
            notGray += !equals(pixel(board, x, y), Gray);
        if (notGray)
            faults.push(`string row y=${y} has ${notGray} pixels not gray`);
    }
    for (let fret = 1; fret < DrawnColumns; ++fret) {
        let notOlive = 0;
        for (let x = fret * CellSize - 2; x <= fret * CellSize + 1; ++x)
            for (let y = 0; y < board.height; ++y)
                notOlive += !isStringRow(y) && !equals(pixel(board, x, y), Olive);
        if (notOlive)
            faults.push(`fret at x=${fret * CellSize} has ${notOlive} pixels not olive`);
    }
    if (hasBlue(board))
        faults.push('a fresh board shows blue marks');
    return faults;
}

module.exports = {
    ClientSize, BoardArea, CellSize, StringCount, PitchColumns, DrawnColumns, NoteNames,
    noteAt, fretOf, statusText, clientPoint, marksOfPress, describe, pixel, crop, same, gray,
    markedCells, changedCells, hasBlue, boardFaults, sampled, equals, White, Olive, Gray,
};
