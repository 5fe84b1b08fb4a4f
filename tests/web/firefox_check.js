#!/usr/bin/env node
// The page in headless Firefox, by hand (not part of ctest: Firefox may have
// no audio output where it runs, and it is slow to start):
//   - held frames of the test mode, every tick presented, equal quelm
//     --headless's with 0 differing pixels;
//   - the intro page starts on a click and makes its AudioWorklet sink, and
//     its frames advance;
//   - the player page's engine gets ready;
//   - neither page throws or logs an error.
// Usage: firefox_check.js --dist DIR --quelm EXE
// Firefox is driven over Marionette (its own protocol: "length:JSON" over
// TCP, on 127.0.0.1:2828); the page is served on 127.0.0.1 only.
"use strict";

const { spawn, spawnSync } = require("child_process");
const fs = require("fs");
const net = require("net");
const os = require("os");
const path = require("path");
const { serve } = require("./serve.js");

const FRAMES = [
  { ticks: 375, keys: "" },
  { ticks: 600, keys: "1:f1" },
];

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let failures = 0;
function check(ok, what) {
  console.log((ok ? "ok     " : "FAILED ") + what);
  if (!ok) failures++;
}


// One Marionette connection: commands are [0, id, name, params], answers
// [1, id, error, result], each framed as its byte length, a colon and the JSON.
async function marionette() {
  let sock = null;
  for (let i = 0; i < 150 && !sock; i++) {
    await sleep(200);
    sock = await new Promise((resolve) => {
      const s = net.connect(2828, "127.0.0.1", () => resolve(s));
      s.on("error", () => resolve(null));
    });
  }
  if (!sock) throw new Error("firefox_check: no Marionette on 127.0.0.1:2828");
  let pending = Buffer.alloc(0);
  const waiting = new Map();
  sock.on("data", (chunk) => {
    pending = Buffer.concat([pending, chunk]);
    for (;;) {
      const colon = pending.indexOf(58);
      if (colon < 0) return;
      const length = parseInt(pending.subarray(0, colon).toString(), 10);
      if (pending.length < colon + 1 + length) return;
      const msg = JSON.parse(pending.subarray(colon + 1, colon + 1 + length).toString());
      pending = pending.subarray(colon + 1 + length);
      if (!Array.isArray(msg) || !waiting.has(msg[1])) continue;  // the greeting
      const { resolve, reject } = waiting.get(msg[1]);
      waiting.delete(msg[1]);
      if (msg[2]) reject(new Error(JSON.stringify(msg[2])));
      else resolve(msg[3]);
    }
  });
  let next = 0;
  return (name, params = {}) => {
    const text = JSON.stringify([0, ++next, name, params]);
    sock.write(Buffer.byteLength(text) + ":" + text);
    return new Promise((resolve, reject) => waiting.set(next, { resolve, reject }));
  };
}

async function main() {
  const args = {};
  const argv = process.argv.slice(2);
  for (let i = 0; i + 1 < argv.length; i += 2) args[argv[i].replace(/^--/, "")] = argv[i + 1];
  if (!args.dist || !args.quelm) throw new Error("usage: firefox_check.js --dist DIR --quelm EXE");
  const dist = path.resolve(args.dist);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "quelm-firefox-"));
  const server = await serve(dist);
  const base = "http://127.0.0.1:" + server.address().port + "/";
  const profile = path.join(work, "profile");
  fs.mkdirSync(profile);
  const firefox = spawn("firefox-esr", ["--headless", "--marionette", "--no-remote", "--profile", profile, "about:blank"],
                        { stdio: "ignore", detached: true });
  try {
    const send = await marionette();
    const js = async (script) => (await send("WebDriver:ExecuteScript", { script, args: [] })).value;
    const waitFor = async (script, seconds) => {
      const until = Date.now() + seconds * 1000;
      for (;;) {
        const v = await js(script);
        if (v || Date.now() > until) return v;
        await sleep(100);
      }
    };
    // Errors thrown or logged from here on in the page.
    const trap = `window.quelmErrors = [];
      window.addEventListener("error", (e) => quelmErrors.push(String(e.message)));
      const logError = console.error.bind(console);
      console.error = (...a) => { quelmErrors.push(a.join(" ")); logError(...a); };`;
    await send("WebDriver:NewSession", { capabilities: {} });
    await send("WebDriver:SetWindowRect", { width: 1024, height: 900 });

    for (const f of FRAMES) {
      const dump = path.join(work, "native-" + f.ticks);
      const native = ["--headless", "--ticks", String(f.ticks), "--dump", dump, "--at", String(f.ticks)];
      if (f.keys) native.push("--keys", f.keys);
      spawnSync(args.quelm, native);
      const url = base + "index.html?ticks=" + f.ticks + (f.keys ? "&keys=" + encodeURIComponent(f.keys) : "") + "&each";
      await send("WebDriver:Navigate", { url });
      const title = await waitFor('return document.title.startsWith("quelm:") && document.title', 120);
      const shot = path.join(work, "firefox-" + f.ticks + ".png");
      fs.writeFileSync(shot, Buffer.from((await send("WebDriver:TakeScreenshot", { full: false })).value, "base64"));
      // The window is taller than the canvas: its top-left 1024 x 768.
      spawnSync("convert", [shot, "-crop", "1024x768+0+0", "+repage", shot]);
      const frame = path.join(dump, "frame-" + String(f.ticks).padStart(6, "0") + ".png");
      const r = spawnSync("compare", ["-metric", "AE", frame, shot, "null:"], { encoding: "utf8" });
      const diff = parseInt(r.stderr, 10);
      check(title === "quelm: holding frame " + f.ticks && diff === 0,
            "tick " + f.ticks + ", every tick presented: '" + title + "', " + r.stderr.trim() + " pixels differ");
    }

    await send("WebDriver:Navigate", { url: base + "index.html" });
    await js(trap);
    check(await waitFor('return !document.getElementById("overlay").hidden', 30) === true, "the intro page offers to start");
    const overlay = await send("WebDriver:FindElement", { using: "css selector", value: "#overlay" });
    await send("WebDriver:ElementClick", { id: Object.values(overlay.value)[0] });
    check(await waitFor("return window.quelmSound.node !== null", 10) === true, "a click makes the AudioWorklet sink");
    const state = await waitFor("return window.quelmSound.ctx.state === 'running' && 'running'", 10);
    console.log("       audio context after the click: " +
                (state || (await js("return window.quelmSound.ctx.state")) + " (no audio output here?)"));
    const busy = await js("return quelmTimes.busy");
    await sleep(1000);
    check((await js("return quelmTimes.busy")) > busy, "the intro's frames advance");
    check((await js("return window.quelmErrors.length")) === 0, "the intro page: nothing thrown or logged as an error");

    await send("WebDriver:Navigate", { url: base + "player.html" });
    await js(trap);
    check(await waitFor("return window.minimodPlayer && window.minimodPlayer.ready", 30) === true,
          "player page: the engine is ready");
    check((await js("return window.quelmErrors.length")) === 0, "player page: nothing thrown or logged as an error");
    await send("Marionette:Quit").catch(() => {});
  } finally {
    await sleep(500);
    try {
      process.kill(-firefox.pid, "SIGKILL");
    } catch (e) {
      // Firefox has quit.
    }
    server.close();
    if (!failures) fs.rmSync(work, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
  if (failures) console.log(failures + " failed; files kept in " + work);
  process.exit(failures ? 1 : 0);
}

main().catch((e) => {
  console.error(e.stack || String(e));
  process.exit(1);
});
