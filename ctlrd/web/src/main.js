// The plant page: the lines and their devices, live from the service's
// stream, and a page per device with its trend, events, recordings and
// programs. Routes: #/ (overview) and #/device/NAME.
import { request, devicePath, confirmWrite, ApiError } from "./api.js";
import { TrendChart, zoomButtons } from "./chart.js";
import { renderDocument } from "./document.js";
import { el, clear, fmtTime, agoNode, refreshAgo, stateBadge, channelText, programText } from "./util.js";

const main = document.getElementById("main");
const devices = new Map(); // name -> device as /api/v1/devices gives it, kept current by the stream
const sampleStates = new Map(); // name -> the state its last sample gave
let page = null; // the view shown: {device?, onDevice(d), onSample(s), onEvent(e), dispose()}

function toast(text) {
  const t = document.getElementById("toast");
  t.textContent = text;
  clearTimeout(toast.timer);
  toast.timer = setTimeout(() => (t.textContent = ""), 6000);
}

function setLinkState(text) {
  document.getElementById("link-state").textContent = text;
}

async function loadDevices() {
  const body = await request("/api/v1/devices");
  const seen = new Set();
  for (const d of body.devices || []) {
    devices.set(d.name, d);
    seen.add(d.name);
  }
  for (const name of [...devices.keys()]) if (!seen.has(name)) devices.delete(name);
}

let reloadTimer = null;
// At most one reload waits at a time, so a busy stream cannot keep putting it off.
function reloadDevicesSoon(ms = 800) {
  if (reloadTimer) return;
  reloadTimer = setTimeout(async () => {
    reloadTimer = null;
    try {
      const before = [...devices.keys()].join("\n");
      await loadDevices();
      if ([...devices.keys()].join("\n") !== before && page && !page.device) route();
      else for (const d of devices.values()) page && page.onDevice(d);
    } catch {
      // The stream's state says when the service is away.
    }
  }, ms);
}

// ---- the live stream

function connectStream() {
  const stream = new EventSource("/api/v1/stream");
  let wasDown = false;
  stream.onopen = () => {
    setLinkState("live");
    if (wasDown) reloadDevicesSoon(0);
    wasDown = false;
  };
  stream.onerror = () => {
    wasDown = true;
    setLinkState("no connection to the service, retrying…");
  };
  const parse = (handler) => (e) => {
    let data;
    try {
      data = JSON.parse(e.data);
    } catch {
      return;
    }
    handler(data);
  };
  stream.addEventListener("sample", parse(onSample));
  stream.addEventListener("state", parse(onState));
  stream.addEventListener("event", parse(onEvent));
}

function onSample(s) {
  const d = devices.get(s.device);
  if (!d) return;
  // The device's first values, or its program's state changed: the
  // device's record (program, step, units) is read again.
  const known = sampleStates.get(s.device);
  sampleStates.set(s.device, s.state);
  if (!d.values || (known !== undefined && known !== s.state)) reloadDevicesSoon();
  if (!d.values) d.values = { time: s.time, channels: [], program: null };
  let c = d.values.channels.find((x) => x.channel === s.channel);
  if (!c) {
    c = { channel: s.channel, measured: null, target: null, unit: null };
    d.values.channels.push(c);
    d.values.channels.sort((a, b) => a.channel - b.channel);
  }
  c.measured = s.measured ?? null;
  c.target = s.target ?? null;
  d.values.time = s.time;
  d.last_seen = s.time;
  if (page) {
    page.onDevice(d);
    page.onSample(s);
  }
}

function onState(s) {
  const d = devices.get(s.device);
  if (!d) return;
  d.state = s.state;
  if (page) page.onDevice(d);
}

function onEvent(e) {
  if (page) page.onEvent(e);
  if (/^program_/.test(e.kind || "")) reloadDevicesSoon();
}

// ---- overview

function deviceCells(d) {
  return {
    state: stateBadge(d.state),
    seen: agoNode(d.last_seen),
    values: d.values && d.values.channels.length
      ? el("ul", { class: "values" }, d.values.channels.map((c) => el("li", {}, channelText(c))))
      : el("span", { class: "muted" }, "—"),
    program: d.values && d.values.program ? programText(d.values.program) : el("span", { class: "muted" }, "none"),
  };
}

function overviewPage() {
  const rows = new Map();
  const byLine = new Map();
  for (const d of devices.values()) {
    if (!byLine.has(d.line)) byLine.set(d.line, []);
    byLine.get(d.line).push(d);
  }
  const sections = [];
  for (const [line, list] of byLine) {
    list.sort((a, b) => a.address - b.address);
    const body = el("tbody");
    for (const d of list) {
      const cells = {
        state: el("td", { "data-label": "State" }),
        seen: el("td", { "data-label": "Last answer" }),
        values: el("td", { "data-label": "Measured → target" }),
        program: el("td", { "data-label": "Program" }),
      };
      rows.set(d.name, cells);
      body.append(
        el("tr", { "data-device": d.name },
          el("td", { "data-label": "Device" },
            el("a", { href: `#/device/${encodeURIComponent(d.name)}` }, d.name),
            el("div", { class: "muted" }, [d.model || d.family || "", `address ${d.address}`].filter(Boolean).join(", "))),
          cells.state, cells.seen, cells.values, cells.program));
    }
    sections.push(
      el("section", { class: "card", "aria-labelledby": `line-${line}` },
        el("h2", { id: `line-${line}` }, `Line ${line}`),
        el("table", { class: "cards" },
          el("thead", {}, el("tr", {}, ["Device", "State", "Last answer", "Measured → target", "Program"].map((h) => el("th", { scope: "col" }, h)))),
          body)));
  }
  clear(main, el("h2", { tabindex: "-1" }, "Devices"),
    sections.length ? sections : el("p", { class: "muted" }, "No devices are configured."));

  const update = (d) => {
    const cells = rows.get(d.name);
    if (!cells) return;
    const fresh = deviceCells(d);
    for (const k of Object.keys(cells)) clear(cells[k], fresh[k]);
  };
  for (const d of devices.values()) update(d);
  return { onDevice: update, onSample() {}, onEvent() {}, dispose() {} };
}

// ---- device page

const RANGES = [
  ["1h", "last hour", 3600],
  ["6h", "last 6 hours", 6 * 3600],
  ["24h", "last 24 hours", 86400],
  ["3d", "last 3 days", 3 * 86400],
  ["7d", "last 7 days", 7 * 86400],
  ["30d", "last 30 days", 30 * 86400],
  ["custom", "from … to …", 0],
];
const SAMPLE_LIMIT = 50000;
const sameName = (a, b) => !a || !b || String(a).toLowerCase() === String(b).toLowerCase();

// datetime-local <-> ISO 8601 UTC
const toLocalInput = (ms) => {
  const d = new Date(ms - new Date(ms).getTimezoneOffset() * 60000);
  return d.toISOString().slice(0, 16);
};
const fromLocalInput = (text) => (text ? new Date(text).toISOString() : null);

function devicePage(name) {
  const disposers = [];
  const unitOf = (channel) => {
    const d = devices.get(name);
    const c = d && d.values && d.values.channels.find((x) => x.channel === channel);
    return (c && c.unit) || null;
  };

  // status
  const status = el("dl", { class: "status-grid" });
  const stopButton = el("button", { type: "button", class: "danger", id: "stop-program", onclick: () => stopProgram(name) }, "Stop program…");
  const startNumber = el("input", { type: "number", id: "start-number", min: 0, max: 255, value: 1, inputmode: "numeric" });
  const startForm = el("form", { class: "toolbar", onsubmit: (e) => {
      e.preventDefault();
      const n = Number(startNumber.value);
      if (Number.isInteger(n) && n >= 0 && n <= 255) startProgram(name, n);
      else toast("A program number is 0 to 255.");
    } },
    el("label", { for: "start-number" }, "Program", startNumber),
    el("button", { type: "submit", id: "start-program" }, "Start…"),
    stopButton);
  const renderStatus = (d) => {
    const item = (label, ...value) => el("div", {}, el("dt", {}, label), el("dd", {}, ...value));
    clear(status,
      item("State", stateBadge(d.state)),
      item("Last answer", agoNode(d.last_seen), d.last_seen ? el("div", { class: "muted" }, fmtTime(d.last_seen)) : null),
      item("Line and address", `${d.line}, address ${d.address}`),
      item("Model", [d.model, sameName(d.family, d.model) ? null : d.family, d.serial ? `serial ${d.serial}` : null].filter(Boolean).join(", ") || "—"),
      item("Measured → target", d.values && d.values.channels.length
        ? el("ul", { class: "values" }, d.values.channels.map((c) => el("li", {}, channelText(c))))
        : "—"),
      item("Program", d.values && d.values.program ? programText(d.values.program) : "none"));
    const p = d.values && d.values.program;
    stopButton.hidden = !p || p.state !== "running";
  };

  // trend
  const rangeSelect = el("select", { id: "range" }, RANGES.map(([v, label]) => el("option", { value: v }, label)));
  rangeSelect.value = "6h";
  const fromInput = el("input", { type: "datetime-local", id: "range-from" });
  const toInput = el("input", { type: "datetime-local", id: "range-to" });
  const customRow = el("span", { class: "toolbar", hidden: true },
    el("label", { for: "range-from" }, "From", fromInput),
    el("label", { for: "range-to" }, "to", toInput),
    el("button", { type: "button", onclick: () => loadTrend() }, "Show"));
  const trendNote = el("p", { class: "muted", role: "status" });
  const trendHost = el("div", { class: "chart", id: "trend" });
  const trend = new TrendChart(trendHost, { units: unitOf });
  disposers.push(() => trend.destroy());
  let live = true;

  async function loadTrend() {
    const r = RANGES.find((x) => x[0] === rangeSelect.value);
    let from, to;
    if (r[2]) {
      from = new Date(Date.now() - r[2] * 1000).toISOString();
      to = null;
      live = true;
    } else {
      from = fromLocalInput(fromInput.value);
      to = fromLocalInput(toInput.value);
      live = !to;
    }
    const q = new URLSearchParams();
    if (from) q.set("from", from);
    if (to) q.set("to", to);
    q.set("limit", String(SAMPLE_LIMIT));
    trendNote.textContent = "Loading…";
    try {
      const body = await request(devicePath(name, `/samples?${q}`));
      const samples = body.samples || [];
      trend.setRows(samples);
      trendNote.textContent = `${samples.length} samples` + (samples.length >= SAMPLE_LIMIT ? ` (the newest ${SAMPLE_LIMIT} of the range)` : "") +
        ". Drag across the chart to zoom; double-click for the whole range.";
    } catch (e) {
      trendNote.textContent = `The history cannot be read: ${e.message}`;
    }
  }
  rangeSelect.addEventListener("change", () => {
    customRow.hidden = rangeSelect.value !== "custom";
    if (rangeSelect.value === "custom") {
      if (!fromInput.value) fromInput.value = toLocalInput(Date.now() - 3600 * 1000);
      if (!toInput.value) toInput.value = toLocalInput(Date.now());
      fromInput.focus();
    } else {
      loadTrend();
    }
  });

  // events
  const eventsBody = el("tbody");
  const eventRow = (e) => el("tr", {},
    el("td", { "data-label": "Time" }, el("time", { datetime: e.time }, fmtTime(e.time))),
    el("td", { "data-label": "Kind" }, e.kind),
    el("td", { "data-label": "Text" }, e.text || ""));
  async function loadEvents() {
    try {
      const body = await request(devicePath(name, "/events"));
      const list = (body.events || []).slice(-200).reverse();
      clear(eventsBody, list.length ? list.map(eventRow) : el("tr", {}, el("td", { colspan: 3, class: "muted" }, "No events.")));
    } catch (e) {
      clear(eventsBody, el("tr", {}, el("td", { colspan: 3, class: "error" }, `The events cannot be read: ${e.message}`)));
    }
  }

  // recordings
  const recordingsBody = el("tbody");
  const recordingView = el("div", { id: "recording" });
  let recordingChart = null;
  disposers.push(() => recordingChart && recordingChart.destroy());
  async function showRecording(rec) {
    if (recordingChart) recordingChart.destroy();
    recordingChart = null;
    const host = el("div", { class: "chart", id: "recording-chart" });
    const heading = el("h3", { tabindex: "-1" }, `Recording ${rec.id}`);
    clear(recordingView, heading, el("p", { class: "muted" }, "Loading…"));
    heading.focus();
    try {
      const body = await request(devicePath(name, `/recordings/${encodeURIComponent(rec.id)}`));
      const csv = el("a", { href: devicePath(name, `/recordings/${encodeURIComponent(rec.id)}.csv`), download: `${name}-recording-${rec.id}.csv` }, "Download CSV");
      const chart = new TrendChart(host, { units: unitOf, height: 280 });
      clear(recordingView, heading,
        el("p", {}, [fmtTime(body.time || rec.time), body.program !== undefined ? `program ${body.program}` : null].filter(Boolean).join(", ")),
        el("div", { class: "toolbar" }, zoomButtons(chart), csv), host);
      chart.setRows(body.points || []);
      recordingChart = chart;
    } catch (e) {
      clear(recordingView, heading, el("p", { class: "error" }, `The recording cannot be read: ${e.message}`));
    }
  }
  async function loadRecordings() {
    try {
      const body = await request(devicePath(name, "/recordings"));
      const list = body.recordings || [];
      clear(recordingsBody, list.length
        ? list.map((r) => el("tr", {},
            el("td", { "data-label": "Recording", class: "num" }, String(r.id)),
            el("td", { "data-label": "Started" }, fmtTime(r.time)),
            el("td", { "data-label": "Program", class: "num" }, r.program ?? "—"),
            el("td", { "data-label": "Samples", class: "num" }, r.samples ?? "—"),
            el("td", { "data-label": "" },
              el("button", { type: "button", onclick: () => showRecording(r) }, "Chart"), " ",
              el("a", { href: devicePath(name, `/recordings/${encodeURIComponent(r.id)}.csv`), download: `${name}-recording-${r.id}.csv` }, "CSV"))))
        : el("tr", {}, el("td", { colspan: 5, class: "muted" }, "No recordings.")));
    } catch (e) {
      clear(recordingsBody, el("tr", {}, el("td", { colspan: 5, class: "error" }, `The recordings cannot be read: ${e.message}`)));
    }
  }

  // programs
  const programsBody = el("tbody");
  const programView = el("div", { id: "program" });
  async function showProgram(p) {
    const heading = el("h3", { tabindex: "-1" }, `Program ${p.number}${p.name ? ` “${p.name}”` : ""}`);
    clear(programView, heading, el("p", { class: "muted" }, "Loading…"));
    heading.focus();
    try {
      const doc = await request(devicePath(name, `/programs/${p.number}`));
      clear(programView, heading, el("div", { class: "doc scroll" }, renderDocument(doc)));
    } catch (e) {
      clear(programView, heading, el("p", { class: "error" }, `The program cannot be read: ${e.message}`));
    }
  }
  async function loadPrograms() {
    try {
      const body = await request(devicePath(name, "/programs"));
      const list = body.programs || [];
      clear(programsBody, list.length
        ? list.map((p) => el("tr", { "data-program": p.number },
            el("td", { "data-label": "Program", class: "num" }, String(p.number)),
            el("td", { "data-label": "Name" }, p.name || "—"),
            el("td", { "data-label": "Steps", class: "num" }, p.steps ?? "—"),
            el("td", { "data-label": "" },
              el("button", { type: "button", onclick: () => showProgram(p) }, "View"), " ",
              el("a", { href: devicePath(name, `/programs/${p.number}`), download: `${name}-program-${p.number}.json` }, "Download"), " ",
              el("button", { type: "button", class: "primary", "data-start": p.number, onclick: () => startProgram(name, p.number) }, "Start…"))))
        : el("tr", {}, el("td", { colspan: 4, class: "muted" }, "No programs.")));
    } catch (e) {
      clear(programsBody, el("tr", {}, el("td", { colspan: 4, class: "error" }, `The programs cannot be read: ${e.message}`)));
    }
  }

  const d = devices.get(name);
  const heading = el("h2", { tabindex: "-1" }, name);
  if (!d) {
    clear(main, el("p", {}, el("a", { href: "#/" }, "← All devices")), heading, el("p", { class: "error" }, `There is no device “${name}”.`));
    return { device: name, onDevice() {}, onSample() {}, onEvent() {}, dispose() {} };
  }
  const table = (id, headings, body) =>
    el("div", { class: "scroll" }, el("table", { class: "cards", id }, el("thead", {}, el("tr", {}, headings.map((h) => el("th", { scope: "col" }, h)))), body));
  clear(main,
    el("p", {}, el("a", { href: "#/" }, "← All devices")),
    heading,
    el("section", { class: "card", "aria-label": "Now" }, status, startForm),
    el("section", { class: "card", "aria-labelledby": "trend-title" },
      el("h3", { id: "trend-title" }, "Trend"),
      el("div", { class: "toolbar" }, el("label", { for: "range" }, "Range", rangeSelect), customRow, zoomButtons(trend)),
      trendHost, trendNote),
    el("section", { class: "card", "aria-labelledby": "events-title" },
      el("h3", { id: "events-title" }, "Events"), table("events", ["Time", "Kind", "Text"], eventsBody)),
    el("section", { class: "card", "aria-labelledby": "recordings-title" },
      el("h3", { id: "recordings-title" }, "Recordings"), table("recordings", ["Recording", "Started", "Program", "Samples", ""], recordingsBody), recordingView),
    el("section", { class: "card", "aria-labelledby": "programs-title" },
      el("h3", { id: "programs-title" }, "Programs"), table("programs", ["Program", "Name", "Steps", ""], programsBody), programView));
  renderStatus(d);
  loadTrend();
  loadEvents();
  loadRecordings();
  loadPrograms();

  return {
    device: name,
    onDevice(x) {
      if (x.name === name) renderStatus(x);
    },
    onSample(s) {
      if (s.device === name && live) trend.addRow(s);
    },
    onEvent(e) {
      if (e.device !== name) return;
      const empty = eventsBody.querySelector("td[colspan]");
      if (empty) empty.parentElement.remove();
      eventsBody.prepend(eventRow(e));
      if (/^program_/.test(e.kind || "")) loadRecordings();
    },
    dispose() {
      for (const f of disposers) f();
    },
  };
}

// ---- writes

async function startProgram(name, number) {
  const done = await confirmWrite({
    title: `Start program ${number}?`,
    text: `The device “${name}” starts program ${number} now.`,
    okLabel: "Start",
    run: (token) => request(devicePath(name, "/program/start"), { method: "POST", body: { program: number }, token }),
  });
  if (done !== null) {
    toast(`Program ${number} started on ${name}.`);
    reloadDevicesSoon();
  }
}

async function stopProgram(name) {
  const done = await confirmWrite({
    title: "Stop the program?",
    text: `The device “${name}” stops its program now.`,
    okLabel: "Stop",
    run: (token) => request(devicePath(name, "/program/stop"), { method: "POST", body: {}, token }),
  });
  if (done !== null) {
    toast(`The program on ${name} was stopped.`);
    reloadDevicesSoon();
  }
}

// ---- routing

function route() {
  // Someone who moved here with the keyboard lands on the new page's heading.
  const moved = page !== null && document.activeElement !== document.body;
  if (page) page.dispose();
  const m = /^#\/device\/(.+)$/.exec(location.hash);
  page = m ? devicePage(decodeURIComponent(m[1])) : overviewPage();
  const h = main.querySelector("h2[tabindex]");
  if (h && moved) h.focus();
  document.title = m ? `${decodeURIComponent(m[1])} · Plant` : "Plant";
}

async function start() {
  clear(main, el("p", { class: "muted" }, "Loading…"));
  for (;;) {
    try {
      await loadDevices();
      break;
    } catch (e) {
      clear(main, el("p", { class: "error" }, `The devices cannot be read: ${e instanceof ApiError ? e.message : e}. Retrying…`));
      await new Promise((r) => setTimeout(r, 3000));
    }
  }
  window.addEventListener("hashchange", route);
  route();
  connectStream();
  setInterval(() => refreshAgo(main), 1000);
  setInterval(() => reloadDevicesSoon(0), 15000);
  document.body.dataset.ready = "true";
}

start();

