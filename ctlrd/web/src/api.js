// The service's HTTP API, and the writes that need its token.

export class ApiError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

export const devicePath = (name, rest = "") => `/api/v1/devices/${encodeURIComponent(name)}${rest}`;

export async function request(path, { method = "GET", body, token } = {}) {
  const headers = { Accept: "application/json" };
  if (body !== undefined) headers["Content-Type"] = "application/json";
  if (token) headers.Authorization = `Bearer ${token}`;
  let res;
  try {
    res = await fetch(path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body), cache: "no-store" });
  } catch (e) {
    throw new ApiError(0, `the service cannot be reached (${e.message})`);
  }
  const text = await res.text();
  let data = null;
  try {
    data = text ? JSON.parse(text) : null;
  } catch {
    data = null;
  }
  if (!res.ok) throw new ApiError(res.status, (data && data.error) || text.trim() || res.statusText || `HTTP ${res.status}`);
  return data;
}

// The token is asked for once and kept for this tab's session only.
const TOKEN_KEY = "ctlrd.token";
const storedToken = () => sessionStorage.getItem(TOKEN_KEY) || "";

// Asks the person to confirm a write; asks for the token when this session
// has none (or the service refused the one it had). `run(token)` does the
// write; it resolves to what `run` returned, or to null when cancelled.
export function confirmWrite({ title, text, okLabel, run }) {
  const dialog = document.getElementById("confirm");
  const form = document.getElementById("confirm-form");
  const tokenRow = document.getElementById("token-row");
  const tokenInput = document.getElementById("token-input");
  const error = document.getElementById("confirm-error");
  const ok = document.getElementById("confirm-ok");
  const cancel = document.getElementById("confirm-cancel");
  document.getElementById("confirm-title").textContent = title;
  document.getElementById("confirm-text").textContent = text;
  ok.textContent = okLabel;
  error.textContent = "";
  tokenInput.value = "";
  tokenRow.hidden = storedToken() !== "";

  return new Promise((resolve) => {
    let busy = false;
    const finish = (value) => {
      form.removeEventListener("submit", onSubmit);
      cancel.removeEventListener("click", onCancel);
      dialog.removeEventListener("cancel", onCancel);
      if (dialog.open) dialog.close();
      resolve(value);
    };
    const onCancel = (e) => {
      e.preventDefault();
      if (!busy) finish(null);
    };
    const onSubmit = async (e) => {
      e.preventDefault();
      if (busy) return;
      const token = tokenRow.hidden ? storedToken() : tokenInput.value.trim();
      if (!token) {
        error.textContent = "Enter the service token.";
        tokenInput.focus();
        return;
      }
      busy = true;
      ok.disabled = true;
      error.textContent = "";
      try {
        const result = await run(token);
        sessionStorage.setItem(TOKEN_KEY, token);
        finish(result);
      } catch (err) {
        if (err instanceof ApiError && err.status === 401) {
          sessionStorage.removeItem(TOKEN_KEY);
          tokenRow.hidden = false;
          tokenInput.value = "";
          error.textContent = `Refused: the service did not accept the token (${err.message}).`;
          tokenInput.focus();
        } else {
          error.textContent = `Failed: ${err.message}`;
        }
      } finally {
        busy = false;
        ok.disabled = false;
      }
    };
    form.addEventListener("submit", onSubmit);
    cancel.addEventListener("click", onCancel);
    dialog.addEventListener("cancel", onCancel);
    dialog.showModal();
    (tokenRow.hidden ? ok : tokenInput).focus();
  });
}
