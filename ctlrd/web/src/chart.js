// Trend charts of measured and target values per channel (uPlot).
import uPlot from "uplot";
import "uplot/dist/uPlot.min.css";
import { el, clear } from "./util.js";

const PALETTE = ["#0b5cad", "#c2410c", "#15803d", "#7e22ce", "#b91c1c", "#0e7490", "#4d7c0f", "#a16207"];

// Rows {time, channel, measured, target} to uPlot's columns: the x column
// (seconds) and per channel its measured and its target column.
export function alignRows(rows) {
  const channels = [...new Set(rows.map((r) => r.channel))].sort((a, b) => a - b);
  const times = [...new Set(rows.map((r) => Date.parse(r.time) / 1000))].filter(Number.isFinite).sort((a, b) => a - b);
  const at = new Map(times.map((t, i) => [t, i]));
  const columns = channels.flatMap(() => [new Array(times.length).fill(null), new Array(times.length).fill(null)]);
  const ci = new Map(channels.map((c, i) => [c, i]));
  for (const r of rows) {
    const i = at.get(Date.parse(r.time) / 1000);
    if (i === undefined) continue;
    const k = ci.get(r.channel) * 2;
    columns[k][i] = r.measured ?? null;
    columns[k + 1][i] = r.target ?? null;
  }
  return { channels, data: [times, ...columns] };
}

// A chart in `host`. units(channel) gives the channel's unit or sensor name
// (null when unknown); channels that share one share an axis.
export class TrendChart {
  constructor(host, { units = () => null, height = 320 } = {}) {
    this.host = host;
    this.units = units;
    this.height = height;
    this.rows = [];
    this.plot = null;
    this.channelsKey = "";
    this.observer = new ResizeObserver(() => this.plot && this.plot.setSize(this.size()));
    this.observer.observe(host);
  }

  size() {
    return { width: Math.max(240, this.host.clientWidth), height: this.height };
  }

  setRows(rows) {
    this.rows = rows.slice();
    this.render(true);
  }

  // One more row from the live stream; the view stays where the person
  // zoomed unless it showed the newest data.
  addRow(row) {
    this.rows.push(row);
    let follow = true;
    if (this.plot) {
      const x = this.plot.scales.x;
      const times = this.plot.data[0];
      follow = times.length === 0 || x.max >= times[times.length - 1];
    }
    this.render(follow);
  }

  render(resetScales) {
    const { channels, data } = alignRows(this.rows);
    if (data[0].length === 0) {
      this.destroyPlot();
      clear(this.host, el("p", { class: "chart-empty" }, "No values in this range."));
      return;
    }
    const key = channels.join(",");
    if (this.plot && key === this.channelsKey) {
      this.plot.setData(data, resetScales);
      return;
    }
    this.destroyPlot();
    clear(this.host);
    this.channelsKey = key;
    this.plot = new uPlot(this.options(channels), data, this.host);
    this.plot.root.setAttribute("role", "img");
    this.plot.root.setAttribute("aria-label", `Trend of measured and target values, channels ${channels.join(", ")}`);
    this.host.uplot = this.plot;
  }

  options(channels) {
    const scaleOf = new Map();
    const axes = [{ label: "time" }];
    // An axis per unit; channels of no known unit share one named by them.
    const unknown = channels.filter((c) => !this.units(c)).map((c) => `ch${c}`).join(", ");
    for (const c of channels) {
      const unit = this.units(c) || "value";
      if (!scaleOf.has(unit)) {
        const scale = `y${scaleOf.size}`;
        scaleOf.set(unit, scale);
        const label = this.units(c) || unknown;
        axes.push({ scale, label, side: scaleOf.size === 1 ? 3 : 1, grid: { show: scaleOf.size === 1 }, size: 60 });
      }
    }
    const series = [{ label: "time" }];
    channels.forEach((c, i) => {
      const stroke = PALETTE[i % PALETTE.length];
      const scale = scaleOf.get(this.units(c) || "value");
      const unit = this.units(c);
      const fmt = (u, v) => (v === null || v === undefined ? "—" : `${v}${unit ? " " + unit : ""}`);
      series.push({ label: `ch${c} measured`, scale, stroke, width: 2, spanGaps: true, value: fmt });
      series.push({ label: `ch${c} target`, scale, stroke, width: 1.5, dash: [6, 4], spanGaps: true, value: fmt });
    });
    // A few points close together still get a readable stretch of time.
    const xRange = (u, min, max) => (max - min < 60 ? [min - 30, max + 30] : [min, max]);
    const scales = { x: { time: true, range: xRange } };
    for (const scale of scaleOf.values()) scales[scale] = { auto: true };
    return { ...this.size(), series, axes, scales, cursor: { drag: { x: true, y: false } }, legend: { live: true } };
  }

  // Keyboard zoom: factor < 1 zooms in around the middle, > 1 out.
  zoom(factor) {
    if (!this.plot) return;
    const { min, max } = this.plot.scales.x;
    const mid = (min + max) / 2;
    const half = Math.max(1, ((max - min) / 2) * factor);
    this.plot.setScale("x", { min: mid - half, max: mid + half });
  }

  resetZoom() {
    if (!this.plot) return;
    const t = this.plot.data[0];
    if (t.length) this.plot.setScale("x", { min: t[0], max: t[t.length - 1] });
  }

  destroyPlot() {
    if (this.plot) this.plot.destroy();
    this.plot = null;
    this.channelsKey = "";
    delete this.host.uplot;
  }

  destroy() {
    this.observer.disconnect();
    this.destroyPlot();
  }
}

export function zoomButtons(chart) {
  return [
    el("button", { type: "button", onclick: () => chart.zoom(0.5) }, "Zoom in"),
    el("button", { type: "button", onclick: () => chart.zoom(2) }, "Zoom out"),
    el("button", { type: "button", onclick: () => chart.resetZoom() }, "Whole range"),
  ];
}
