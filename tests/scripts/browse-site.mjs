// Drives the browsing site in headless Chromium (playwright-core): waits for
// the map, checks its pixels, drags it by one step and checks it moved by the
// expected pixels, clicks a country and finds its name on the page.
//   node browse-site.mjs <playwright-core folder> <site URL> <screenshot.png>
import { createRequire } from 'node:module';
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';

const [playwrightDir, url, shot] = process.argv.slice(2);
const require = createRequire(playwrightDir + '/');
const { chromium } = require('playwright-core');

function fail(message) {
  console.error('FAIL ' + message);
  process.exitCode = 1;
}

const executablePath = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
const browser = await chromium.launch({
  executablePath,
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});
try {
  const page = await browser.newPage({ viewport: { width: 900, height: 600 } });
  await page.goto(url);
  const ready = async (src) => page.waitForFunction(
    (s) => { const m = document.getElementById('map'); return m.dataset.ready && m.dataset.ready !== s; },
    src, { timeout: 30000 });
  await ready('');
  const box = await (await page.$('#map')).boundingBox();
  // The map's pixels as the page shows them, read back through a canvas.
  const pixels = async () => page.evaluate(() => {
    const img = document.getElementById('picture');
    const c = document.createElement('canvas');
    c.width = img.naturalWidth; c.height = img.naturalHeight;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    return { w: c.width, h: c.height, data: Array.from(g.getImageData(0, 0, c.width, c.height).data) };
  });
  const first = await pixels();
  const at = (p, x, y) => p.data.slice((y * p.w + x) * 4, (y * p.w + x) * 4 + 3).join(',');
  // The whole world: the Pacific is sea, the middle of Australia is land.
  const sea = '170,211,223';
  const lonlat = (lon, lat) => [Math.round((lon + 180) / 360 * first.w), Math.round((90 - lat) / 180 * first.h)];
  if (at(first, ...lonlat(-140, 5)) !== sea) fail('the Pacific is not sea: ' + at(first, ...lonlat(-140, 5)));
  if (at(first, ...lonlat(134, -25)) === sea) fail('Australia is sea');
  writeFileSync(shot, await page.screenshot());

  // Drag by one step: 96 pixels right, 48 down; the new picture shows what
  // was 96 pixels left and 48 up in the old one.
  const before = await page.$eval('#map', (m) => m.dataset.ready);
  await page.mouse.move(box.x + 300, box.y + 200);
  await page.mouse.down();
  await page.mouse.move(box.x + 350, box.y + 220, { steps: 4 });
  await page.mouse.move(box.x + 396, box.y + 248, { steps: 4 });
  await page.mouse.up();
  await ready(before);
  const moved = await pixels();
  let same = 0, total = 0;
  for (let y = 60; y < moved.h - 60; y += 7) {
    for (let x = 110; x < moved.w - 110; x += 7) {
      total++;
      let best = 1e9;
      for (const [ox, oy] of [[0, 0], [1, 0], [-1, 0], [0, 1], [0, -1]]) {
        const a = at(moved, x, y).split(',').map(Number), b = at(first, x - 96 + ox, y - 48 + oy).split(',').map(Number);
        best = Math.min(best, Math.abs(a[0] - b[0]) + Math.abs(a[1] - b[1]) + Math.abs(a[2] - b[2]));
      }
      if (best < 40) same++;
    }
  }
  if (same / total < 0.9) fail(`after the drag only ${same} of ${total} samples sit 96, 48 pixels from their place`);

  // A click in Brazil names Brazil.
  const view = await page.$eval('#where', (e) => e.textContent);
  const m = /centre (-?[\d.]+), (-?[\d.]+), ([\d.]+) degrees wide/.exec(view);
  const [clon, clat, span] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const perPx = span / box.width;
  const px = box.x + box.width / 2 + (-52 - clon) / perPx, py = box.y + box.height / 2 - (-10 - clat) / perPx;
  await page.mouse.click(px, py);
  await page.waitForFunction(() => /Brazil/.test(document.getElementById('info').textContent), null, { timeout: 15000 })
    .catch(() => fail('a click on Brazil did not name it'));
  console.log('info: ' + await page.$eval('#info', (e) => e.textContent));
} finally {
  await browser.close();
}
