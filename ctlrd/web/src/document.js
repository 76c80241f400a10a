// A read-only view of a JSON document (a program as the tool writes it):
// objects as two-column tables, lists of objects as one table with a column
// per key, lists of plain values as a comma-separated line.
import { el } from "./util.js";

const isPlain = (v) => v === null || typeof v !== "object";
const text = (v) => (v === null ? "null" : typeof v === "string" ? v : JSON.stringify(v));

export function renderDocument(value) {
  if (isPlain(value)) return el("span", {}, text(value));
  if (Array.isArray(value)) {
    if (value.length === 0) return el("span", { class: "muted" }, "none");
    if (value.every(isPlain)) return el("span", {}, value.map(text).join(", "));
    if (value.every((v) => v && typeof v === "object" && !Array.isArray(v))) {
      const keys = [...new Set(value.flatMap((v) => Object.keys(v)))];
      return el("table", {},
        el("thead", {}, el("tr", {}, el("th", { scope: "col" }, "#"), keys.map((k) => el("th", { scope: "col" }, k)))),
        el("tbody", {}, value.map((v, i) =>
          el("tr", {}, el("td", { class: "num" }, String(i)), keys.map((k) => el("td", {}, k in v ? renderDocument(v[k]) : ""))))));
    }
    return el("ol", { start: 0 }, value.map((v) => el("li", {}, renderDocument(v))));
  }
  return el("table", {}, el("tbody", {}, Object.entries(value).map(([k, v]) =>
    el("tr", {}, el("th", { scope: "row" }, k), el("td", {}, renderDocument(v))))));
}
