// Small DOM and formatting helpers shared by the views.

// el("td", {class: "num", "data-label": "Time"}, "text", childNode, ...)
// Attributes whose value is null/undefined/false are left out; "on*" keys add listeners.
export function el(tag, attrs, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attrs || {})) {
    if (value === null || value === undefined || value === false) continue;
    if (key.startsWith("on") && typeof value === "function") node.addEventListener(key.slice(2), value);
    else if (value === true) node.setAttribute(key, "");
    else node.setAttribute(key, String(value));
  }
  append(node, children);
  return node;
}

function append(node, children) {
  for (const child of children) {
    if (child === null || child === undefined || child === false) continue;
    if (Array.isArray(child)) append(node, child);
    else node.append(child instanceof Node ? child : String(child));
  }
}

export function clear(node, ...children) {
  node.replaceChildren();
  append(node, children);
  return node;
}

export function fmtNumber(v) {
  if (v === null || v === undefined || Number.isNaN(v)) return "—";
  return Number.isInteger(v) ? String(v) : v.toFixed(Math.abs(v) >= 100 ? 1 : 2).replace(/\.?0+$/, "");
}

// A time of the API (ISO 8601 UTC) in the browser's local time.
export function fmtTime(iso) {
  if (!iso) return "—";
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return iso;
  return d.toLocaleString(undefined, { year: "numeric", month: "2-digit", day: "2-digit", hour: "2-digit", minute: "2-digit", second: "2-digit" });
}

export function fmtAgo(iso, now = Date.now()) {
  if (!iso) return "never";
  const s = Math.round((now - Date.parse(iso)) / 1000);
  if (!Number.isFinite(s)) return "";
  if (s < 2) return "just now";
  if (s < 90) return `${s} s ago`;
  if (s < 5400) return `${Math.round(s / 60)} min ago`;
  if (s < 172800) return `${Math.round(s / 3600)} h ago`;
  return `${Math.round(s / 86400)} days ago`;
}

// A <time> that keeps saying how long ago it was (see refreshAgo).
export function agoNode(iso) {
  if (!iso) return el("span", { class: "muted" }, "never");
  return el("time", { datetime: iso, title: fmtTime(iso), "data-ago": iso }, fmtAgo(iso));
}

export function refreshAgo(root = document) {
  const now = Date.now();
  for (const t of root.querySelectorAll("[data-ago]")) t.textContent = fmtAgo(t.dataset.ago, now);
}

export function stateBadge(state) {
  const s = state === "online" || state === "offline" ? state : "unknown";
  return el("span", { class: `state state-${s}`, "data-state": s }, s);
}

export function channelText(c) {
  const unit = c.unit ? ` ${c.unit}` : "";
  return `ch${c.channel}: ${fmtNumber(c.measured)}${unit} → ${fmtNumber(c.target)}${unit}`;
}

export function programText(p) {
  if (!p) return "none";
  const parts = [`program ${p.number}`];
  if (p.step !== undefined && p.step !== null) parts.push(`step ${p.step}`);
  if (p.state) parts.push(p.state);
  return parts.join(", ");
}
