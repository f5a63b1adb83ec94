// Drives the browsing site in headless Chromium (playwright-core) on a
// desktop window and on a 390-pixel phone: the map fills the window and is
// drawn anew at the new size when the window changes; its pixels show the
// world; a drag (mouse, or one finger on the phone) moves it by exactly the
// dragged pixels; the wheel zooms about the pointer and a pinch about the
// fingers; the arrow keys pan and + and - zoom; longitude wraps past 180
// degrees (the far side of the antimeridian is drawn) and latitude stops at
// the poles; a click names every field of the country there; a site whose
// project is missing shows the server's reason instead of a broken picture.
//   node browse-site.mjs <playwright-core folder> <site URL> <screenshot folder> [<broken site URL>]
import { createRequire } from 'node:module';
import { execFileSync } from 'node:child_process';

const [playwrightDir, url, shots, brokenUrl] = process.argv.slice(2);
const require = createRequire(playwrightDir + '/');
const { chromium } = require('playwright-core');

function fail(message) {
  console.error('FAIL ' + message);
  process.exitCode = 1;
}

const SEA = [170, 211, 223];
const near = (a, b, tolerance = 40) => Math.abs(a[0] - b[0]) + Math.abs(a[1] - b[1]) + Math.abs(a[2] - b[2]) < tolerance;

// The view the page says it shows: centre and width in degrees, and degrees a pixel.
async function where(page) {
  const text = await page.$eval('#where', (e) => e.textContent);
  const m = /centre (-?[\d.]+), (-?[\d.]+), ([\d.]+) degrees wide/.exec(text);
  const width = await page.$eval('#map', (e) => e.clientWidth);
  return { lon: Number(m[1]), lat: Number(m[2]), span: Number(m[3]), perPx: Number(m[3]) / width, width };
}

// Waits until the page has drawn a view other than `before`.
async function drawn(page, before) {
  await page.waitForFunction((s) => {
    const m = document.getElementById('map');
    return m.dataset.ready && m.dataset.ready !== s && !m.dataset.busy;
  }, before, { timeout: 30000 });
}
const ready = (page) => page.$eval('#map', (m) => m.dataset.ready || '');
// The first picture drawn, and drawn again if the window changed while the page was laid out.
async function settled(page) {
  await drawn(page, '');
  await page.waitForTimeout(400);
  await page.waitForFunction(() => !document.getElementById('map').dataset.busy, null, { timeout: 30000 });
}

// The map's pixels as the page shows them: its pictures put side by side in a canvas.
async function pixels(page) {
  return page.evaluate(() => {
    const map = document.getElementById('map');
    const c = document.createElement('canvas');
    c.width = map.clientWidth; c.height = map.clientHeight;
    const g = c.getContext('2d');
    for (const img of map.querySelectorAll('img')) {
      if (img.hidden || !img.naturalWidth) continue;
      g.drawImage(img, parseFloat(img.style.left) || 0, 0);
    }
    return { w: c.width, h: c.height, data: Array.from(g.getImageData(0, 0, c.width, c.height).data) };
  });
}
const at = (p, x, y) => p.data.slice((y * p.w + x) * 4, (y * p.w + x) * 4 + 3);

// The pixel of a longitude and latitude in the view `v`.
const pixelOf = (v, h, lon, lat) => [Math.round(v.width / 2 + (lon - v.lon) / v.perPx), Math.round(h / 2 - (lat - v.lat) / v.perPx)];

// The share of samples of `after` that show what `before` showed dx, dy pixels away.
function sameShifted(before, after, dx, dy, margin) {
  let same = 0, total = 0;
  for (let y = margin; y < after.h - margin; y += 7) {
    for (let x = margin; x < after.w - margin; x += 7) {
      if (x - dx < 1 || x - dx >= before.w - 1 || y - dy < 1 || y - dy >= before.h - 1) continue;
      total++;
      let best = false;
      for (const [ox, oy] of [[0, 0], [1, 0], [-1, 0], [0, 1], [0, -1]])
        best = best || near(at(after, x, y), at(before, x - dx + ox, y - dy + oy));
      if (best) same++;
    }
  }
  return total ? same / total : 0;
}

async function checkWorld(page, name) {
  const v = await where(page);
  const p = await pixels(page);
  if (Math.abs(v.lon) > 1e-9 || Math.abs(v.span - 360) > 0.01) fail(`${name}: the first view is not the whole world: ${JSON.stringify(v)}`);
  if (!near(at(p, ...pixelOf(v, p.h, -140, 5)), SEA, 1)) fail(`${name}: the Pacific is not sea: ${at(p, ...pixelOf(v, p.h, -140, 5))}`);
  if (near(at(p, ...pixelOf(v, p.h, 134, -25)), SEA, 1)) fail(`${name}: Australia is sea`);
}

// The map fills the window (below the header) and follows it when it changes.
async function checkFills(page, name, viewport) {
  const box = await (await page.$('#map')).boundingBox();
  const doc = await page.evaluate(() => [document.documentElement.clientWidth, document.documentElement.scrollWidth]);
  if (doc[0] !== viewport.width || doc[1] > viewport.width) fail(`${name}: the page is laid out ${doc} pixels wide in a window of ${viewport.width}`);
  if (Math.abs(box.width - viewport.width) > 1 || box.height < viewport.height * 0.6 || box.y + box.height > viewport.height + 1)
    fail(`${name}: the map is ${JSON.stringify(box)} in a window of ${viewport.width} x ${viewport.height}`);
  const p = await pixels(page);
  if (p.w !== Math.round(box.width) || p.h !== Math.round(box.height)) fail(`${name}: the picture is ${p.w} x ${p.h}, the map ${box.width} x ${box.height}`);
  const before = await ready(page);
  await page.setViewportSize({ width: viewport.width - 60, height: viewport.height - 40 });
  await drawn(page, before);
  const q = await pixels(page);
  const after = await (await page.$('#map')).boundingBox();
  if (q.w !== Math.round(after.width) || q.h !== Math.round(after.height) || after.width !== viewport.width - 60)
    fail(`${name}: after the window changed the picture is ${q.w} x ${q.h}, the map ${after.width} x ${after.height}`);
  const back = await ready(page);
  await page.setViewportSize(viewport);
  await drawn(page, back);
}

// A drag of (dx, dy) by `move` moves the picture by exactly those pixels.
async function checkDrag(page, name, move, dx, dy) {
  const first = await pixels(page);
  const before = await ready(page);
  await move();
  await drawn(page, before);
  const moved = await pixels(page);
  const share = sameShifted(first, moved, dx, dy, 12);
  if (share < 0.95) fail(`${name}: after the drag only ${(share * 100).toFixed(1)} % of the samples sit ${dx}, ${dy} pixels from their place`);
}

// A zoom by `act` keeps the place under (px, py) where it is and changes the width by `factor`.
async function checkZoomAbout(page, name, act, px, py, factor) {
  const v = await where(page);
  const lon = v.lon + (px - v.width / 2) * v.perPx;
  const h = await page.$eval('#map', (e) => e.clientHeight);
  const lat = v.lat - (py - h / 2) * v.perPx;
  const before = await ready(page);
  await act();
  await drawn(page, before);
  const w = await where(page);
  const lon2 = w.lon + (px - w.width / 2) * w.perPx, lat2 = w.lat - (py - h / 2) * w.perPx;
  if (Math.abs(w.span / v.span - factor) > factor * 0.02) fail(`${name}: the zoom changed the width from ${v.span} to ${w.span}, not by ${factor}`);
  if (Math.abs(lon2 - lon) > 1.5 * w.perPx || Math.abs(lat2 - lat) > 1.5 * w.perPx)
    fail(`${name}: the place under the pointer moved from ${lon}, ${lat} to ${lon2}, ${lat2}`);
}

async function key(page, k) {
  const before = await ready(page);
  await page.keyboard.press(k);
  await drawn(page, before);
}

// Arrow keys pan, + and - zoom; past 180 degrees the view wraps and the far side is drawn; the poles stop it.
async function checkKeys(page, name) {
  await page.focus('#map');
  const h = await page.$eval('#map', (e) => e.clientHeight);
  // From the whole world.
  while ((await where(page)).span < 359.99) await key(page, '-');
  let v = await where(page);
  await key(page, 'ArrowRight');
  let w = await where(page);
  if (!(w.lon > v.lon || w.lon < v.lon - 180)) fail(`${name}: ArrowRight did not move the view east (${v.lon} to ${w.lon})`);
  // East until the view's centre is near the antimeridian: Alaska is drawn beyond it.
  for (let i = 0; i < 40 && !((await where(page)).lon > 140 && (await where(page)).lon < 175); i++) await key(page, 'ArrowRight');
  v = await where(page);
  const p = await pixels(page);
  const alaska = pixelOf(v, h, -150 + 360, 62);
  if (!(v.lon > 140 && v.lon < 175)) fail(`${name}: the arrow keys did not bring the view to the antimeridian: ${v.lon}`);
  else if (alaska[0] >= p.w || alaska[1] < 0 || near(at(p, ...alaska), SEA, 1))
    fail(`${name}: beyond 180 degrees east Alaska is not drawn (pixel ${alaska} of ${p.w} x ${p.h})`);
  for (let i = 0; i < 40 && (await where(page)).lon > 0; i++) await key(page, 'ArrowRight');
  v = await where(page);
  if (!(v.lon >= -180 && v.lon < 0)) fail(`${name}: past 180 degrees the centre is not wrapped: ${v.lon}`);
  await key(page, '+');
  w = await where(page);
  if (Math.abs(w.span - v.span / 2) > 0.02) fail(`${name}: + did not halve the width (${v.span} to ${w.span})`);
  for (let i = 0; i < 16; i++) await key(page, 'ArrowUp');
  v = await where(page);
  if (v.lat + v.perPx * h / 2 > 90.01 || v.lat + v.perPx * h / 2 < 89) fail(`${name}: the view did not stop at the north pole: centre ${v.lat}, ${v.span} wide`);
  await key(page, '-');
  w = await where(page);
  if (Math.abs(w.span - v.span * 2) > 0.02) fail(`${name}: - did not double the width (${v.span} to ${w.span})`);
}

// A click on Brazil names every field info.js gives for it.
async function checkInfo(page, name, click) {
  const v = await where(page);
  const box = await (await page.$('#map')).boundingBox();
  const [x, y] = pixelOf(v, box.height, -52, -10);
  await click(box.x + x, box.y + y);
  await page.waitForFunction(() => /Brazil/.test(document.getElementById('info').textContent), null, { timeout: 15000 })
    .catch(() => fail(`${name}: a click on Brazil did not name it`));
  const fields = await page.evaluate(async () => (await fetch('info.js?lon=-52&lat=-10')).json());
  const text = await page.$eval('#info', (e) => e.textContent);
  for (const [k, value] of Object.entries(fields))
    if (!text.includes(k + ': ' + value)) fail(`${name}: the info line "${text}" does not show ${k}: ${value}`);
  if (Object.keys(fields).length < 2) fail(`${name}: info.js gives only ${JSON.stringify(fields)}`);
  console.log(`${name} info: ${text}`);
}

// The labels of the page's present view, judged by their pixels: the view
// drawn again with labels=0, the pixels that differ are the labels', and
// their connected pieces (a pixel's gap bridged sideways, so that a word is
// one piece) are the labels' boxes. Labels that collide would run into one
// piece taller than a line, or into boxes that overlap.
async function checkLabels(page, name, least) {
  const found = await page.evaluate(async () => {
    const img = document.getElementById('picture');
    const decode = async (src) => {
      const bitmap = await createImageBitmap(await (await fetch(src)).blob());
      const c = document.createElement('canvas');
      c.width = bitmap.width; c.height = bitmap.height;
      const g = c.getContext('2d');
      g.drawImage(bitmap, 0, 0);
      return g.getImageData(0, 0, c.width, c.height);
    };
    const named = await decode(img.src), bare = await decode(img.src + '&labels=0');
    const w = named.width, h = named.height, mask = new Uint8Array(w * h);
    for (let i = 0; i < w * h; i++) {
      const d = Math.abs(named.data[4 * i] - bare.data[4 * i]) + Math.abs(named.data[4 * i + 1] - bare.data[4 * i + 1]) +
                Math.abs(named.data[4 * i + 2] - bare.data[4 * i + 2]);
      mask[i] = d > 24 ? 1 : 0;
    }
    // Bridged: a pixel between two label pixels of its row.
    const bridged = mask.slice();
    for (let y = 0; y < h; y++)
      for (let x = 1; x < w - 1; x++) if (mask[y * w + x - 1] && mask[y * w + x + 1]) bridged[y * w + x] = 1;
    const seen = new Uint8Array(w * h), boxes = [];
    for (let start = 0; start < w * h; start++) {
      if (!bridged[start] || seen[start]) continue;
      const stack = [start];
      seen[start] = 1;
      let x1 = w, y1 = h, x2 = -1, y2 = -1, n = 0;
      while (stack.length) {
        const i = stack.pop(), x = i % w, y = (i - x) / w;
        n++;
        x1 = Math.min(x1, x); x2 = Math.max(x2, x); y1 = Math.min(y1, y); y2 = Math.max(y2, y);
        for (const j of [x > 0 ? i - 1 : -1, x < w - 1 ? i + 1 : -1, y > 0 ? i - w : -1, y < h - 1 ? i + w : -1])
          if (j >= 0 && bridged[j] && !seen[j]) { seen[j] = 1; stack.push(j); }
      }
      if (n >= 12) boxes.push([x1, y1, x2, y2]);
    }
    return { w, h, boxes };
  });
  const boxes = found.boxes;
  const heights = boxes.map((b) => b[3] - b[1] + 1).sort((a, b) => a - b);
  const line = heights[Math.floor(heights.length / 2)] || 0;
  if (boxes.length < least) fail(`${name}: only ${boxes.length} label pieces (at least ${least} expected)`);
  for (const b of boxes)
    if (b[3] - b[1] + 1 > line * 1.6) fail(`${name}: a label piece ${b} is taller than a line of ${line} pixels: labels collide`);
  for (let i = 0; i < boxes.length; i++)
    for (let j = i + 1; j < boxes.length; j++) {
      const a = boxes[i], b = boxes[j];
      if (a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3]) fail(`${name}: the label boxes ${a} and ${b} overlap`);
    }
  console.log(`${name}: ${boxes.length} label pieces, none overlapping, lines of ${line} pixels`);
}

// CDP touches: one finger from a to b, or two fingers from a pair to a pair, in steps.
async function touch(cdp, from, to, steps = 6) {
  const points = (pairs) => pairs.map(([x, y], i) => ({ x, y, id: i + 1 }));
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: points(from) });
  for (let s = 1; s <= steps; s++) {
    const t = s / steps;
    const mid = from.map(([x, y], i) => [x + (to[i][0] - x) * t, y + (to[i][1] - y) * t]);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: points(mid) });
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

const executablePath = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
const browser = await chromium.launch({
  executablePath,
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});
try {
  // The desktop: a mouse and a keyboard.
  {
    const viewport = { width: 1200, height: 700 };
    const page = await browser.newPage({ viewport });
    await page.goto(url);
    await settled(page);
    await checkWorld(page, 'desktop');
    await page.screenshot({ path: shots + '/desktop.png' });
    await checkLabels(page, 'desktop world labels', 25);
    await checkFills(page, 'desktop', viewport);
    const box = await (await page.$('#map')).boundingBox();
    // Zoomed in by the button first: the whole world is taller than the poles allow a move in.
    const whole = await ready(page);
    await page.click('#in');
    await drawn(page, whole);
    await checkDrag(page, 'desktop', async () => {
      await page.mouse.move(box.x + 300, box.y + 200);
      await page.mouse.down();
      await page.mouse.move(box.x + 350, box.y + 220, { steps: 4 });
      await page.mouse.move(box.x + 396, box.y + 248, { steps: 4 });
      await page.mouse.up();
    }, 96, 48);
    // The wheel off the centre: the place under the pointer stays there.
    const [ax, ay] = [Math.round(box.width * 0.7), Math.round(box.height * 0.3)];
    await checkZoomAbout(page, 'desktop wheel', async () => {
      await page.mouse.move(box.x + ax, box.y + ay);
      await page.mouse.wheel(0, -100);
    }, ax, ay, 0.5);
    await checkZoomAbout(page, 'desktop wheel out', async () => page.mouse.wheel(0, 100), ax, ay, 2);
    await checkInfo(page, 'desktop', (x, y) => page.mouse.click(x, y));
    await checkKeys(page, 'desktop');
    await page.close();
  }
  // The phone: 390 pixels wide, fingers.
  {
    const viewport = { width: 390, height: 844 };
    const context = await browser.newContext({ viewport, isMobile: true, hasTouch: true, deviceScaleFactor: 1 });
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await page.goto(url);
    await settled(page);
    await checkWorld(page, 'phone');
    await page.screenshot({ path: shots + '/phone.png' });
    await checkLabels(page, 'phone world labels', 6);
    await checkFills(page, 'phone', viewport);
    const box = await (await page.$('#map')).boundingBox();
    // Zoomed in first, so that a pan shows land on both sides.
    const cx = box.x + box.width / 2, cy = box.y + box.height / 2;
    await checkZoomAbout(page, 'phone pinch', () => touch(cdp, [[cx - 40, cy], [cx + 40, cy]], [[cx - 80, cy], [cx + 80, cy]]),
      box.width / 2, box.height / 2, 0.5);
    // Still taller than the poles: a finger moves it east and west only.
    await checkDrag(page, 'phone', () => touch(cdp, [[cx, cy]], [[cx + 60, cy + 30]]), 60, 0);
    await checkInfo(page, 'phone', (x, y) => page.touchscreen.tap(x, y));
    await context.close();
  }
  // A site whose project is missing: the server's reason, no broken picture.
  if (brokenUrl) {
    const page = await browser.newPage({ viewport: { width: 800, height: 500 } });
    await page.goto(brokenUrl);
    await page.waitForFunction(() => /could not be drawn: .+/.test(document.getElementById('status').textContent), null,
      { timeout: 30000 }).catch(() => fail('a missing project did not show the reason the server gave'));
    const status = await page.$eval('#status', (e) => e.textContent);
    if (!/MakePicture failed/.test(status)) fail(`the missing project's message is not the server's: ${status}`);
    const shown = await page.$$eval('#map img', (imgs) => imgs.filter((i) => !i.hidden).length);
    if (shown) fail(`a picture that failed is still shown (${shown})`);
    const box = await (await page.$('#map')).boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await page.waitForFunction(() => /could not be loaded/.test(document.getElementById('info').textContent), null,
      { timeout: 15000 }).catch(async () => fail('a click on a missing project answered: ' + await page.$eval('#info', (e) => e.textContent)));
    console.log('missing project: ' + status);
    await page.close();
  }
} finally {
  await browser.close();
}
