#!/usr/bin/env node
// The web build against the native one, in headless Chromium:
//   - held frames of the page's test mode (index.html?ticks=N&keys=LIST) equal
//     the frames `quelm --headless --dump` writes, with 0 differing pixels;
//   - a click on the page starts its audio context;
//   - `node minimod.js render` writes the same WAV bytes as the native minimod;
//   - the player page (player.html) shows a module's facts, plays it through
//     the AudioWorklet, shows a refused file's reason, and saves the same WAV
//     as `minimod render`.
// Usage: web_test.js --dist DIR --quelm EXE --minimod EXE --minimod-js FILE
//                    --fixtures EXE [--modules DIR] [--measure | --measure-only | --all-modules]
// --all-modules (by hand, not in ctest) runs only the player page, over every
// module in --modules, against `minimod info`, and prints a table.
// Chromium is driven over its DevTools pipe; the page is served on 127.0.0.1 only.
"use strict";

const { spawn, spawnSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { serve } = require("./serve.js");

// Drawing ticks and scripted keys, as quelm --keys takes them.
const FRAMES = [
  { ticks: 1, keys: "", what: "first frame (black)" },
  { ticks: 200, keys: "", what: "curtain" },
  { ticks: 311, keys: "", what: "curtain bounce where sin(pi / 6) = 1/2 decides the row" },
  { ticks: 375, keys: "", what: "opening bars" },
  { ticks: 600, keys: "1:f1", what: "main scene with the frame-rate line" },
  { ticks: 700, keys: "1:f3,1:f4,650:f2", what: "shading, mirror and shadow off" },
  { ticks: 940, keys: "899:esc", what: "closing bars" },
  { ticks: 1010, keys: "899:esc", what: "closing fall" },
];

// One shared module per tracker family, for the player page.
const PLAYER_MODULES = ["blue_damage.mod", "GBUSTERS.MOD", "s0d.mod", "misimprm.mod", "bluesy.mod", "essai_18.mod"];

// minimod render options compared byte for byte.
const RENDERS = [[], ["--rate", "22050", "--mono"], ["--8bit"], ["--rate", "8000", "--mono", "--8bit"]];

function parseArgs() {
  const a = { modules: "", measure: false, measureOnly: false, allModules: false };
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i++) {
    const k = argv[i].replace(/^--/, "");
    if (k === "measure") a.measure = true;
    else if (k === "measure-only") a.measure = a.measureOnly = true;
    else if (k === "all-modules") a.allModules = true;
    else a[k.replace(/-(.)/g, (_, c) => c.toUpperCase())] = argv[++i];
  }
  for (const need of ["dist", "quelm", "minimod", "minimodJs", "fixtures"])
    if (!a[need]) throw new Error("web_test: --" + need + " is needed");
  return a;
}

let failures = 0;
function check(ok, what) {
  console.log((ok ? "ok     " : "FAILED ") + what);
  if (!ok) failures++;
}

function run(cmd, args, opts = {}) {
  const r = spawnSync(cmd, args, { encoding: "buffer", ...opts });
  if (r.status !== 0)
    throw new Error(cmd + " " + args.join(" ") + " exited " + r.status + ": " + String(r.stderr).trim());
  return r;
}


// Chromium, headless, with the DevTools protocol on fds 3 (to it) and 4 (from it).
class Browser {
  constructor(profile) {
    const exe = ["chromium", "chromium-browser", "google-chrome"].find(
      (c) => spawnSync("sh", ["-c", "command -v " + c]).status === 0);
    if (!exe) throw new Error("web_test: chromium not found");
    this.proc = spawn(exe, [
      "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
      "--force-color-profile=srgb", "--autoplay-policy=user-gesture-required",
      "--user-data-dir=" + profile, "--remote-debugging-pipe", "about:blank",
    ], { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"], detached: true });
    this.proc.stderr.on("data", () => {});
    this.next = 1;
    this.waiting = new Map();
    this.events = [];
    let pending = Buffer.alloc(0);
    this.proc.stdio[4].on("data", (chunk) => {
      pending = Buffer.concat([pending, chunk]);
      let end;
      while ((end = pending.indexOf(0)) >= 0) {
        const msg = JSON.parse(pending.subarray(0, end).toString());
        pending = pending.subarray(end + 1);
        if (msg.id && this.waiting.has(msg.id)) {
          const { resolve, reject } = this.waiting.get(msg.id);
          this.waiting.delete(msg.id);
          if (msg.error) reject(new Error(JSON.stringify(msg.error)));
          else resolve(msg.result);
        } else if (msg.method) {
          this.events.push(msg);
        }
      }
    });
  }
  send(method, params = {}, sessionId) {
    const id = this.next++;
    const msg = { id, method, params };
    if (sessionId) msg.sessionId = sessionId;
    this.proc.stdio[3].write(JSON.stringify(msg) + "\0");
    return new Promise((resolve, reject) => this.waiting.set(id, { resolve, reject }));
  }
  async open() {
    const { targetId } = await this.send("Target.createTarget", { url: "about:blank" });
    const { sessionId } = await this.send("Target.attachToTarget", { targetId, flatten: true });
    const page = (method, params) => this.send(method, params, sessionId);
    await page("Emulation.setDeviceMetricsOverride", { width: 1024, height: 768, deviceScaleFactor: 1, mobile: false });
    return page;
  }
  // Asks Chromium to quit, then ends its whole process group: its zygote and
  // crash handler outlive the browser process and keep writing to the profile.
  async close() {
    if (this.proc.exitCode === null) {
      const exited = new Promise((resolve) => this.proc.on("exit", resolve));
      this.send("Browser.close").catch(() => {});
      const late = setTimeout(() => this.proc.kill("SIGKILL"), 5000);
      await exited;
      clearTimeout(late);
    }
    try {
      process.kill(-this.proc.pid, "SIGKILL");
    } catch (e) {
      // The group is already gone.
    }
  }
}

async function evaluate(page, expression) {
  const r = await page("Runtime.evaluate", { expression, returnByValue: true, awaitPromise: true });
  return r.result.value;
}

async function waitFor(page, expression, seconds) {
  const until = Date.now() + seconds * 1000;
  for (;;) {
    const v = await evaluate(page, expression);
    if (v) return v;
    if (Date.now() > until) return v;
    await new Promise((r) => setTimeout(r, 50));
  }
}

// ImageMagick's count of differing pixels.
function differingPixels(a, b) {
  const r = spawnSync("compare", ["-metric", "AE", a, b, "null:"], { encoding: "utf8" });
  const n = parseInt(r.stderr, 10);
  return Number.isNaN(n) ? -1 : n;
}

// The page presents what changed since its last frame: the held frame on its
// own (the whole frame) and after every tick before it was presented.
const ROUTES = [
  { query: "", what: "presented alone", ticks: FRAMES.map((f) => f.ticks) },
  { query: "&each", what: "every tick presented", ticks: [375, 600, 700, 1010] },
];

async function checkFrames(page, base, work, quelm) {
  const native = new Map();
  for (const route of ROUTES) {
    for (const f of FRAMES.filter((f) => route.ticks.includes(f.ticks))) {
      if (!native.has(f.ticks)) {
        const dump = path.join(work, "native-" + f.ticks);
        const args = ["--headless", "--ticks", String(f.ticks), "--dump", dump, "--at", String(f.ticks)];
        if (f.keys) args.push("--keys", f.keys);
        run(quelm, args);
        native.set(f.ticks, path.join(dump, "frame-" + String(f.ticks).padStart(6, "0") + ".png"));
      }
      const what = "tick " + f.ticks + " (" + f.what + "), " + route.what;
      const url = base + "index.html?ticks=" + f.ticks + (f.keys ? "&keys=" + encodeURIComponent(f.keys) : "") +
        route.query;
      await page("Page.navigate", { url });
      const title = await waitFor(page, 'document.title.startsWith("quelm:") && document.title', 120);
      if (title !== "quelm: holding frame " + f.ticks) {
        check(false, what + ": page says '" + title + "'");
        continue;
      }
      const shot = await page("Page.captureScreenshot", {
        format: "png", clip: { x: 0, y: 0, width: 1024, height: 768, scale: 1 },
      });
      const got = path.join(work, "web-" + f.ticks + (route.query ? "-each" : "") + ".png");
      fs.writeFileSync(got, Buffer.from(shot.data, "base64"));
      const diff = differingPixels(native.get(f.ticks), got);
      check(diff === 0, what + ": " + diff + " pixels differ from quelm --headless");
    }
  }
}

async function checkAudioStart(page, base) {
  await page("Page.navigate", { url: base + "index.html" });
  const ready = await waitFor(page, '!document.getElementById("overlay").hidden', 30);
  check(ready === true, "the page offers to start");
  const before = await evaluate(page, "window.quelmSound.ctx ? window.quelmSound.ctx.state : 'none'");
  check(before === "none", "no audio context before the click (" + before + ")");
  for (const type of ["mousePressed", "mouseReleased"])
    await page("Input.dispatchMouseEvent", { type, x: 512, y: 384, button: "left", clickCount: 1 });
  const state = await waitFor(page, "window.quelmSound.ctx && window.quelmSound.ctx.state === 'running' && 'running'", 10);
  check(state === "running", "a click starts the audio context (" + state + ")");
  const fed = await waitFor(page, "window.quelmSound.node !== null && 'worklet'", 10);
  check(fed === "worklet", "the sound goes through the AudioWorklet");
  // The music starts with the curtain's last tick, six seconds in.
  const heard = await waitFor(page, "window.quelmSound.heard", 30);
  check(heard === true, "the music starts after the curtain");
  for (const type of ["keyDown", "keyUp"])
    await page("Input.dispatchKeyEvent", { type, key: "Escape", code: "Escape", windowsVirtualKeyCode: 27 });
  const again = await waitFor(page, '!document.getElementById("again").hidden', 60);
  check(again === true, "Esc ends the intro and the page offers to play again");
}

function checkRenders(args, work) {
  const dir = path.join(work, "modules");
  fs.mkdirSync(dir, { recursive: true });
  run(args.fixtures, [dir]);
  const modules = fs.readdirSync(dir).map((m) => path.join(dir, m));
  if (args.modules && fs.existsSync(args.modules))
    for (const m of fs.readdirSync(args.modules).sort().slice(0, 6))
      if (/\.(mod|wow)$/i.test(m)) modules.push(path.join(args.modules, m));
  for (const m of modules) {
    for (const opts of RENDERS) {
      const a = path.join(work, "native.wav");
      const b = path.join(work, "wasm.wav");
      const common = ["render", m, "--seconds", "20", ...opts];
      const native = spawnSync(args.minimod, [...common, "-o", a], { encoding: "utf8" });
      const wasm = spawnSync("node", [args.minimodJs, ...common, "-o", b], { encoding: "utf8" });
      const what = "minimod render " + path.basename(m) + " " + opts.join(" ");
      if (native.status !== 0) {
        check(wasm.status === native.status && wasm.stderr === native.stderr,
              what + ": refused alike (" + native.status + ")");
        continue;
      }
      check(wasm.status === 0 && fs.readFileSync(a).equals(fs.readFileSync(b)), what + ": same bytes");
    }
  }
  // Into a pipe: Node's descriptors are not terminals, whatever emscripten's C library says.
  const native = run(args.minimod, ["render", modules[0], "--seconds", "5", "-o", "-"]);
  const piped = spawnSync("node", [args.minimodJs, "render", modules[0], "--seconds", "5", "-o", "-"]);
  check(piped.status === 0 && piped.stdout.equals(native.stdout) && piped.stderr.length === 0,
        "minimod render -o - into a pipe: same bytes, no progress bar on a piped stderr");
}

// Errors the page logged or threw since `from` (an index into browser.events).
function pageErrors(browser, from) {
  return browser.events.slice(from).filter((e) => e.method === "Runtime.exceptionThrown" ||
    (e.method === "Runtime.consoleAPICalled" && e.params.type === "error")).length;
}

async function clickOn(page, id) {
  const at = await evaluate(page, `(() => { const r = document.getElementById("${id}").getBoundingClientRect();
    return [r.x + r.width / 2, r.y + r.height / 2]; })()`);
  for (const type of ["mousePressed", "mouseReleased"])
    await page("Input.dispatchMouseEvent", { type, x: at[0], y: at[1], button: "left", clickCount: 1 });
}

async function setFile(page, file) {
  const { root } = await page("DOM.getDocument", {});
  const { nodeId } = await page("DOM.querySelector", { nodeId: root.nodeId, selector: "#file" });
  await page("DOM.setFileInputFiles", { nodeId, files: [file] });
}

function sha256(file) {
  return require("crypto").createHash("sha256").update(fs.readFileSync(file)).digest("hex");
}

// Whether the page's message for a refused file is "NAME: " and minimod's own reason.
function showsMinimodsReason(shown, name, stderr) {
  return shown.startsWith(name + ": ") && stderr.includes(shown.slice(name.length + 2).trim());
}

async function checkPlayer(args, browser, page, base, work) {
  await page("Page.navigate", { url: base + "player.html" });
  check(await waitFor(page, "window.minimodPlayer && window.minimodPlayer.ready", 30) === true,
        "player page: the engine is ready");
  await page("DOM.enable");
  const from = browser.events.length;
  const junk = path.join(work, "junk.mod");
  fs.writeFileSync(junk, Buffer.alloc(300));
  await setFile(page, junk);
  const shown = await waitFor(page, 'document.getElementById("error").textContent', 10);
  const native = spawnSync(args.minimod, ["info", junk], { encoding: "utf8" });
  check(native.status !== 0 && showsMinimodsReason(shown, "junk.mod", native.stderr),
        "player page: a refused file shows minimod's reason (" + shown + ")");
  const mods = args.modules && fs.existsSync(args.modules) ? PLAYER_MODULES : [];
  if (!mods.length) console.log("skipped: player page with shared modules (none at " + args.modules + ")");
  let played = false;
  for (const name of mods) {
    const file = path.resolve(args.modules, name);
    const info = JSON.parse(run(args.minimod, ["info", file], { encoding: "utf8" }).stdout);
    await setFile(page, file);
    // Title and duration both: a song without a title matches the cleared title at once.
    await waitFor(page, `(() => { const d = document.getElementById("duration").textContent.split(":").map(Number);
      return document.getElementById("title").textContent === ${JSON.stringify(info.title)} &&
        Math.abs(60 * d[0] + d[1] - ${info.duration_seconds}) < 0.06; })()`, 10);
    if (played)
      check(await evaluate(page, "window.minimodPlayer.queued()") === 0,
            "player page " + name + ": nothing of the last song is left queued to play");
    const facts = await evaluate(page, `[document.getElementById("title").textContent,
      document.getElementById("duration").textContent, document.getElementById("error").textContent]`);
    const [m, sec] = facts[1].split(":").map(Number);
    check(facts[0] === info.title && Math.abs(60 * m + sec - info.duration_seconds) < 0.06 && facts[2] === "",
          "player page " + name + ": title '" + facts[0] + "', duration " + facts[1] + " (minimod info: " +
          info.duration_seconds + " s)");
    if (!played) {
      // The first module plays: the worklet's output is listened to.
      await clickOn(page, "play");
      const heard = await waitFor(page, `(() => { const p = window.minimodPlayer;
        if (!p.node) return false;
        if (!p.listen) { p.listen = p.ctx.createAnalyser(); p.node.connect(p.listen); }
        const d = new Float32Array(p.listen.fftSize); p.listen.getFloatTimeDomainData(d);
        return d.some((v) => v !== 0); })()`, 20);
      check(heard === true, "player page " + name + ": sound reaches the AudioWorklet's output");
      const pos = await evaluate(page, 'document.getElementById("position").textContent');
      console.log("       position while playing: " + pos);
      await clickOn(page, "play");
      played = true;
    }
    await clickOn(page, "save");
    const wav = await waitFor(page, `(async () => { const p = window.minimodPlayer; if (!p.wav) return "";
      const h = await crypto.subtle.digest("SHA-256", p.wav);
      return [p.wavSeconds, [...new Uint8Array(h)].map((b) => b.toString(16).padStart(2, "0")).join("")]; })()`, 60);
    const out = path.join(work, "player.wav");
    run(args.minimod, ["render", file, "--seconds", String(wav[0]), "-o", out]);
    check(wav[1] === sha256(out), "player page " + name + ": the saved WAV equals minimod render --seconds " + wav[0]);
    await evaluate(page, "window.minimodPlayer.wav = null");
  }
  check(pageErrors(browser, from) === 0, "player page: nothing thrown or logged as an error");
}

// The player page over every module of a folder, each against `minimod info`:
// a module minimod plays shows the same title, tracker, duration and sample
// names and is heard at the worklet's output; a refused one shows minimod's
// reason. Nothing may be thrown or logged as an error. One row a module.
async function checkAllModules(args, browser, page, base, work) {
  await page("Page.navigate", { url: base + "player.html" });
  check(await waitFor(page, "window.minimodPlayer && window.minimodPlayer.ready", 30) === true,
        "player page: the engine is ready");
  await page("DOM.enable");
  const rows = [];
  const names = fs.readdirSync(args.modules).filter((n) => !/\.(md|tsv)$/i.test(n)).sort();
  for (const name of names) {
    const file = path.resolve(args.modules, name);
    const from = browser.events.length;
    const native = spawnSync(args.minimod, ["info", file], { encoding: "utf8" });
    const info = native.status === 0 ? JSON.parse(native.stdout) : null;
    // A mark the page's next load replaces, whatever the file gives.
    await evaluate(page, `document.getElementById("title").textContent = "(loading)";
      document.getElementById("error").textContent = ""`);
    await setFile(page, file);
    const shown = await waitFor(page, `(() => { const $ = (id) => document.getElementById(id).textContent;
      if ($("error")) return { error: $("error") };
      if ($("title") === "(loading)") return null;
      return { title: $("title"), tracker: $("tracker"), duration: $("duration"),
               samples: $("samples").split("\\n").map((l) => l.slice(3)) }; })()`, 20);
    const faults = [];
    let verdict;
    if (!shown) {
      verdict = "nothing shown";
      faults.push("the page showed nothing");
    } else if (shown.error !== undefined) {
      verdict = "refused";
      if (info) faults.push("minimod plays it; page: " + shown.error);
      else if (!showsMinimodsReason(shown.error, name, native.stderr))
        faults.push("page's reason '" + shown.error + "' is not minimod's '" + native.stderr.trim() + "'");
    } else {
      const [m, sec] = shown.duration.split(":").map(Number);
      const seconds = 60 * m + sec;
      verdict = "plays, " + shown.duration;
      if (!info) faults.push("minimod refuses it: " + native.stderr.trim());
      else {
        if (shown.title !== info.title) faults.push("title '" + shown.title + "' not '" + info.title + "'");
        if (shown.tracker !== info.tracker) faults.push("tracker '" + shown.tracker + "' not '" + info.tracker + "'");
        if (Math.abs(seconds - info.duration_seconds) >= 0.06)
          faults.push("duration " + shown.duration + " not " + info.duration_seconds + " s");
        const want = info.sample_info.map((s) => s.name);
        if (JSON.stringify(shown.samples) !== JSON.stringify(want)) faults.push("sample names differ");
        // Played until a tap on the worklet's output has seen a sample that
        // is not zero. What the tap holds from the last song is passed over:
        // its first 2048 frames after the click.
        await evaluate(page, "window.minimodPlayer.tapFrames = 0; window.minimodPlayer.sound = false");
        await clickOn(page, "play");
        const heard = await waitFor(page, `(() => { const p = window.minimodPlayer;
          if (!p.node) return false;
          if (!p.tap) {
            p.tap = p.ctx.createScriptProcessor(256, 2, 2);
            p.tap.onaudioprocess = (e) => {
              const b = e.inputBuffer;
              p.tapFrames += b.length;
              if (p.tapFrames > 2048)
                for (let c = 0; c < b.numberOfChannels; c++) if (b.getChannelData(c).some((v) => v !== 0)) p.sound = true;
            };
            p.node.connect(p.tap);
            p.tap.connect(p.ctx.destination);
          }
          return p.sound; })()`, 20);
        await clickOn(page, "play");
        if (heard !== true) {
          // A fault only where minimod's own render is not silent too.
          const out = path.join(work, "silent.wav");
          run(args.minimod, ["render", file, "--seconds", "20", "-o", out]);
          const wav = fs.readFileSync(out).subarray(44);
          if (wav.some((b) => b !== 0)) faults.push("nothing heard at the worklet's output in 20 s");
          else verdict += ", silent as minimod render is";
        }
      }
    }
    if (pageErrors(browser, from)) faults.push("the page threw or logged an error");
    const nativeVerdict = info ? "plays, " + info.duration_seconds + " s, " + info.tracker
      : "refused (" + native.stderr.trim().replace(/^minimod: /, "") + ")";
    rows.push([name, nativeVerdict, verdict, faults.join("; ") || "-"]);
    check(faults.length === 0, "player page " + name + ": " + verdict + (faults.length ? ": " + faults.join("; ") : ""));
  }
  console.log("\n| module | native `minimod info` | page | mismatch |\n|---|---|---|---|");
  for (const r of rows) console.log("| " + r.join(" | ") + " |");
}

// Figures for the notes: not checks, and not run by default.
async function measure(args, page, base, work) {
  const median = (xs) => xs.sort((a, b) => a - b)[xs.length >> 1];
  const size = fs.readdirSync(args.dist).reduce((n, f) => n + fs.statSync(path.join(args.dist, f)).size, 0);
  console.log("measure: page size " + size + " bytes");
  await page("Page.navigate", { url: base + "index.html?ticks=1" });
  await waitFor(page, 'document.title.startsWith("quelm:")', 30);
  const t = await evaluate(page, "JSON.stringify({ready: quelmTimes.ready, firstFrame: quelmTimes.firstFrame})");
  console.log("measure: load to wasm ready / first frame (ms) " + t);
  const m = fs.readdirSync(path.join(work, "modules")).map((f) => path.join(work, "modules", f))[0];
  const secs = "3600";
  const time = (cmd, a) => {
    const s = process.hrtime.bigint();
    run(cmd, a);
    return Number(process.hrtime.bigint() - s) / 1e9;
  };
  // Both in one thread, as the WebAssembly program runs; native's second
  // thread beside. The 635 MB files go to RAM where there is a RAM disk: on
  // a disk the system's write-back throttles whichever program runs after
  // the others' gigabytes. The programs take turns, three times; medians.
  const ram = fs.existsSync("/dev/shm") ? fs.mkdtempSync("/dev/shm/quelm-measure-") : work;
  const times = { nat: [], natTwo: [], wasm: [] };
  try {
    for (let round = 0; round < 3; ++round) {
      const o = (name) => ["-o", path.join(ram, name)];
      times.nat.push(time(args.minimod, ["render", m, "--seconds", secs, "--threads", "1", ...o("n.wav")]));
      times.natTwo.push(time(args.minimod, ["render", m, "--seconds", secs, "--threads", "2", ...o("n2.wav")]));
      times.wasm.push(time("node", [args.minimodJs, "render", m, "--seconds", secs, ...o("w.wav")]));
    }
  } finally {
    if (ram !== work) fs.rmSync(ram, { recursive: true, force: true });
  }
  const nat = median(times.nat), natTwo = median(times.natTwo), wasm = median(times.wasm);
  console.log("measure: render " + secs + " s of " + path.basename(m) + " (medians of 3): native " + nat.toFixed(2) +
              " s (two threads " + natTwo.toFixed(2) + " s), wasm " + wasm.toFixed(2) + " s, ratio " +
              (wasm / nat).toFixed(2) + " to one native thread");
  // Ticks 1..3000 on the virtual clock, as fast as possible: CPU per tick.
  // Wall time from navigation on (page load, waits between animation frames
  // included), as first measured:
  await page("Page.navigate", { url: base + "index.html?ticks=3000" });
  const s = Date.now();
  await waitFor(page, 'document.title.startsWith("quelm:")', 300);
  const web = (Date.now() - s) / 3000;
  const nativeRun = (ticks) => {
    const n0 = process.hrtime.bigint();
    run(args.quelm, ["--headless", "--ticks", String(ticks)]);
    return Number(process.hrtime.bigint() - n0) / 1e6;
  };
  const nat2 = nativeRun(3000) / 3000;
  console.log("measure: one tick costs " + web.toFixed(2) + " ms in the browser, " + nat2.toFixed(2) +
              " ms native headless (of the 16.7 ms a tick may take at 60 Hz)");
  // The same ticks on both sides, without start-up and the first thousand
  // ticks (curtain and opening: the browser compiles its optimised code in
  // them): ticks 1001..3000 of the main scene, as the time the page spends in
  // its frames (not waiting for the next animation frame) and the native
  // run's time, each less that of a run to tick 1000. The least of five
  // rounds on each side, the round least disturbed by other work on the
  // machine. The test mode draws every tick and presents only the held
  // frame, as headless presents none. Then the same with every tick
  // presented into the canvas, as the page does at 60 Hz: presenting puts
  // what changed since the last frame. A whole frame put again (as after a
  // cut) is timed apart, the median of five batches.
  const busy = async (ticks, query = "") => {
    await page("Page.navigate", { url: base + "index.html?ticks=" + ticks + query });
    await waitFor(page, 'document.title.startsWith("quelm:")', 300);
    return evaluate(page, "quelmTimes.busy");
  };
  const webBusy = [], webEach = [], nativeTime = [];
  for (let i = 0; i < 5; i++) {
    webBusy.push(((await busy(3000)) - (await busy(1000))) / 2000);
    webEach.push(((await busy(3000, "&each")) - (await busy(1000, "&each"))) / 2000);
    nativeTime.push((nativeRun(3000) - nativeRun(1000)) / 2000);
  }
  const whole = median(await evaluate(page, `(() => {
    const batches = [];
    for (let b = 0; b < 5; b++) {
      const t = performance.now();
      for (let i = 0; i < 40; i++) Module._quelm_repaint();
      batches.push((performance.now() - t) / 40);
    }
    return batches; })()`));
  const w = Math.min(...webBusy), e = Math.min(...webEach), n = Math.min(...nativeTime);
  console.log("measure: drawing tick (1001..3000) " + w.toFixed(3) + " ms in the browser, " + n.toFixed(3) +
              " ms native headless, ratio " + (w / n).toFixed(2) + "; drawing and presenting every tick " +
              e.toFixed(3) + " ms, ratio " + (e / n).toFixed(2) + " (presenting " + (e - w).toFixed(3) +
              " ms a tick; a whole frame " + whole.toFixed(3) + " ms)");
}

async function main() {
  const args = parseArgs();
  args.dist = path.resolve(args.dist);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "quelm-web-"));
  const server = await serve(args.dist);
  const base = "http://127.0.0.1:" + server.address().port + "/";
  const browser = new Browser(path.join(work, "profile"));
  try {
    if (args.measureOnly) {
      fs.mkdirSync(path.join(work, "modules"), { recursive: true });
      run(args.fixtures, [path.join(work, "modules")]);
    } else if (!args.allModules) checkRenders(args, work);
    const page = await browser.open();
    await page("Page.enable");
    await page("Runtime.enable");
    if (args.allModules) {
      await checkAllModules(args, browser, page, base, work);
    } else {
      if (!args.measureOnly) {
        await checkFrames(page, base, work, args.quelm);
        await checkAudioStart(page, base);
        await checkPlayer(args, browser, page, base, work);
      }
      if (args.measure) await measure(args, page, base, work);
    }
  } finally {
    await browser.close();
    server.close();
    // A leftover temporary folder is not a failure of the page.
    if (!failures) {
      try {
        fs.rmSync(work, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
      } catch (e) {
        console.log("note: " + work + " not removed: " + e.message);
      }
    }
  }
  if (failures) console.log(failures + " failed; files kept in " + work);
  process.exit(failures ? 1 : 0);
}

main().catch((e) => {
  console.error(e.stack || String(e));
  process.exit(1);
});
