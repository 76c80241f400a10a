// The plant page in Debian's headless Chromium (puppeteer-core) against
// `ctlrd --demo` on loopback.
//   node browser.test.cjs --ctlrd PATH --modules NODE_MODULES --out DIR
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { spawn } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const readline = require("node:readline");

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
const puppeteer = require(require.resolve("puppeteer-core", { paths: [args.modules] }));

const WAIT = 60000; // generous: CI's two cores are shared with other builds
const DEMO = ["k40", "k12x", "k12", "p9", "p9gk"];
let tmp, service, base, token, browser, page;
const requested = [];

function findChromium() {
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      const file = path.join(dir, name);
      try {
        fs.accessSync(file, fs.constants.X_OK);
        return file;
      } catch {
        // not here
      }
    }
  }
  throw new Error("chromium is not on PATH (scripts/install-deps.sh installs it)");
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function api(p, { method = "GET", body, auth = true } = {}) {
  const headers = { "Content-Type": "application/json" };
  if (auth) headers.Authorization = `Bearer ${token}`;
  const res = await fetch(base + p, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  const text = await res.text();
  let json = null;
  try {
    json = JSON.parse(text);
  } catch {
    json = null;
  }
  return { status: res.status, json, text };
}

async function until(what, f, ms = WAIT) {
  const end = Date.now() + ms;
  let last;
  while (Date.now() < end) {
    try {
      last = await f();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    await sleep(250);
  }
  throw new Error(`timed out waiting for ${what} (last: ${last instanceof Error ? last.message : JSON.stringify(last)})`);
}

const apiDevice = async (name) => (await api("/api/v1/devices")).json.devices.find((d) => d.name === name);
const rowState = (name) =>
  page.$eval(`tr[data-device="${name}"] [data-state]`, (e) => e.textContent).catch(() => null);

before(async () => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), "ctlrd-web-"));
  service = spawn(args.ctlrd, ["--demo", "--listen", "127.0.0.1:0", "--data", path.join(tmp, "data")], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  let stderr = "";
  service.stderr.on("data", (d) => (stderr += d));
  const lines = readline.createInterface({ input: service.stdout });
  base = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`ctlrd did not say where it listens:\n${stderr}`)), WAIT);
    service.on("exit", (code) => reject(new Error(`ctlrd ended (${code}):\n${stderr}`)));
    lines.on("line", (line) => {
      const m = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(line);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
  });
  token = fs.readFileSync(path.join(tmp, "data", "token"), "utf8").trim();

  browser = await puppeteer.launch({
    executablePath: findChromium(),
    headless: true,
    userDataDir: path.join(tmp, "chromium"),
    args: [
      "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync", "--disable-quic",
      ...(process.getuid?.() === 0 ? ["--no-sandbox"] : []),
    ],
    timeout: WAIT,
    protocolTimeout: WAIT,
  });
  page = await browser.newPage();
  page.setDefaultTimeout(WAIT);
  await page.setViewport({ width: 1280, height: 900 });
  page.on("request", (r) => requested.push(r.url()));
  page.on("pageerror", (e) => console.error("page error:", e.message));
});

after(async () => {
  if (browser) await browser.close().catch(() => {});
  if (service && service.exitCode === null) {
    service.kill("SIGTERM");
    await Promise.race([new Promise((r) => service.once("exit", r)), sleep(10000)]);
    if (service.exitCode === null) service.kill("SIGKILL");
  }
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
});

test("the overview lists the five demo devices with their states", async () => {
  await page.goto(`${base}/`);
  await page.waitForSelector("body[data-ready]");
  const names = await page.$$eval("tr[data-device]", (rows) => rows.map((r) => r.dataset.device));
  assert.deepEqual([...names].sort(), [...DEMO].sort());
  // The demo devices answer: each row says so in words, as the API does.
  for (const name of DEMO) {
    await until(`${name} online on the page`, async () => (await rowState(name)) === "online");
    assert.equal((await apiDevice(name)).state, "online");
  }
  // and their values arrive live, without reloading the page.
  await until("values of every device on the page", () =>
    page.$$eval("tr[data-device]", (rows) => rows.every((r) => r.querySelector(".values li"))));
  const heading = await page.$eval("main h2", (h) => h.textContent);
  assert.match(heading, /Devices/);
  await page.screenshot({ path: path.join(args.out, "web-overview.png"), fullPage: true });

  // With the keyboard alone: tab to a device, open it, land on its heading.
  for (let i = 0; i < 12; i++) {
    await page.keyboard.press("Tab");
    if (await page.evaluate(() => document.activeElement.getAttribute("href") === "#/device/k12x")) break;
  }
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => document.activeElement.tagName === "H2" && document.activeElement.textContent === "k12x");
});

test("the trend of a device shows the samples the API returns", async () => {
  await until("k40 samples", async () => ((await api("/api/v1/devices/k40/samples")).json?.samples || []).length >= 6);
  const answer = page.waitForResponse((r) => r.url().includes("/api/v1/devices/k40/samples"));
  await page.goto(`${base}/#/device/k40`);
  const fromApi = (await (await answer).json()).samples;
  assert.ok(fromApi.length >= 2, "the page asked for the history and got samples");
  // Every sample of the answer is a point of the chart, measured and target.
  await page.waitForFunction(() => document.getElementById("trend").uplot);
  const chart = await page.$eval("#trend", (host) => ({
    data: host.uplot.data,
    labels: host.uplot.series.map((s) => s.label),
    axes: host.uplot.axes.map((a) => a.label),
  }));
  const times = chart.data[0];
  for (const s of fromApi) {
    const i = times.indexOf(Date.parse(s.time) / 1000);
    assert.ok(i >= 0, `sample ${s.seq} at ${s.time} is on the chart`);
    const m = chart.labels.indexOf(`ch${s.channel} measured`);
    const t = chart.labels.indexOf(`ch${s.channel} target`);
    assert.ok(m > 0 && t > 0, `channel ${s.channel} has its series`);
    assert.equal(chart.data[m][i], s.measured ?? null);
    assert.equal(chart.data[t][i], s.target ?? null);
  }
  // The values axis is named by the channel's unit, or by the channels when it has none.
  const unit = (await apiDevice("k40")).values?.channels?.[0]?.unit;
  assert.ok(chart.axes.some((a) => a.includes(unit || "ch0")), `axis labels ${chart.axes} name ${unit || "ch0"}`);
  await page.waitForSelector("#programs tbody tr");
  await page.screenshot({ path: path.join(args.out, "web-device.png"), fullPage: true });
});

test("a silenced device turns offline on the page and back online", async () => {
  await page.goto(`${base}/#/`);
  await page.waitForSelector('tr[data-device="k12"] [data-state]');
  const off = await api("/api/v1/demo/devices/k12/power", { method: "POST", body: { on: false } });
  assert.equal(off.status, 200, off.text);
  await until("k12 offline on the page", async () => (await rowState("k12")) === "offline");
  assert.equal(await rowState("k40"), "online");
  await page.screenshot({ path: path.join(args.out, "web-overview-offline.png"), fullPage: true });
  const on = await api("/api/v1/demo/devices/k12/power", { method: "POST", body: { on: true } });
  assert.equal(on.status, 200, on.text);
  await until("k12 online again", async () => (await rowState("k12")) === "online");
});

test("a program starts from the page with the token only, and stops", async () => {
  const listed = await api("/api/v1/devices/k40/programs");
  const number = listed.status === 200 && listed.json.programs.length ? listed.json.programs[0].number : 1;
  await page.goto(`${base}/#/device/k40`);
  await page.evaluate(() => sessionStorage.clear());
  await page.waitForSelector("#start-number");
  await page.$eval("#start-number", (e, n) => (e.value = String(n)), number);
  const start = "#start-program";
  const running = async () => (await apiDevice("k40")).values?.program?.state === "running";
  assert.equal(await running(), false);

  // No token in this session: the dialog asks for one, and a wrong one is refused.
  await page.click(start);
  await page.waitForSelector("#confirm[open] #token-input", { visible: true });
  await page.click("#confirm-ok");
  await page.waitForFunction(() => /Enter the service token/.test(document.getElementById("confirm-error").textContent));
  await page.type("#token-input", "not-the-token");
  await page.click("#confirm-ok");
  await page.waitForFunction(() => /Refused/.test(document.getElementById("confirm-error").textContent));
  assert.equal(await page.evaluate(() => sessionStorage.length), 0, "a refused token is not kept");
  await sleep(1000);
  assert.equal(await running(), false, "nothing started without the token");
  const bare = await api("/api/v1/devices/k40/program/start", { method: "POST", body: { program: number }, auth: false });
  assert.equal(bare.status, 401);

  // With the token (typed, then confirmed with the keyboard) the device runs it.
  await page.type("#token-input", token);
  await page.keyboard.press("Enter");
  await page.waitForSelector("#confirm", { hidden: true });
  await until("k40 running the program", async () => {
    const p = (await apiDevice("k40")).values?.program;
    return p && p.state === "running" && p.number === number;
  });
  await page.waitForFunction(() => /running/.test(document.querySelector("main .status-grid").textContent));

  // The token is asked for once per session: stopping only asks to confirm.
  await page.waitForSelector("#stop-program", { visible: true });
  await page.click("#stop-program");
  await page.waitForSelector("#confirm[open]");
  assert.equal(await page.$eval("#token-row", (r) => r.hidden), true);
  await page.click("#confirm-ok");
  await until("k40 stopped", async () => !(await running()));
});

test("a phone-sized screen and nothing loaded from elsewhere", async () => {
  await page.setViewport({ width: 390, height: 844, isMobile: true });
  await page.goto(`${base}/#/`);
  await page.waitForSelector("tr[data-device]");
  const overflow = () => page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  assert.ok((await overflow()) <= 1, `the overview fits the width (overflow ${await overflow()}px)`);
  await page.screenshot({ path: path.join(args.out, "web-phone.png"), fullPage: true });
  await page.goto(`${base}/#/device/p9`);
  await page.waitForFunction(() => document.getElementById("trend").uplot);
  await sleep(500); // the chart follows the width it is given
  assert.ok((await overflow()) <= 1, `the device page fits the width (overflow ${await overflow()}px)`);
  await page.screenshot({ path: path.join(args.out, "web-phone-device.png"), fullPage: true });
  const outside = requested.filter((u) => !u.startsWith(base) && !u.startsWith("data:"));
  assert.deepEqual(outside, []);
});
