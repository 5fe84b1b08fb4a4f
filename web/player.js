// The module player page: the engine is the intro's WebAssembly module, driven
// through libminimod's C interface; the sound goes to the intro's AudioWorklet
// sink. Every setting the interface accepts is offered; what a refused file
// gives is the library's own reason, shown in the page.
"use strict";
(() => {
  const RATE = 44100;
  const $ = (id) => document.getElementById(id);
  // minimod_param values and the choices offered for each.
  const PARAMS = [
    { id: 4, name: "Interpolation", values: [[0, "none"], [1, "linear"], [2, "more"]] },
    { id: 5, name: "Amiga model", values: [[0, "none"], [500, "A500"], [1200, "A1200"]] },
    { id: 3, name: "Stereo width", values: [[100, "100%"], [0, "mono"], [50, "50%"], [200, "200%"]] },
  ];
  const OK = 0;
  let M = null;  // the wasm module
  let song = null;  // { handle, bytes, name }
  const settings = { replay: "", params: new Map() };
  const audio = { ctx: null, node: null, gain: null, playing: false, rendered: 0, played: 0, marks: [] };

  const str = (p) => (p ? M.UTF8ToString(p) : null);
  const call = (name, ...args) => M["_minimod_" + name](...args);

  function showError(text) {
    $("error").textContent = text;
  }

  // Opens bytes as a handle with the page's settings; throws the library's reason.
  function open(bytes) {
    const data = M._malloc(Math.max(1, bytes.length));
    const why = M._malloc(256);
    try {
      M.HEAPU8.set(bytes, data);
      const h = call("open", data, bytes.length, RATE, why, 256);
      if (!h) throw new Error(M.UTF8ToString(why));
      applySettings(h);
      return h;
    } finally {
      M._free(data);
      M._free(why);
    }
  }

  function withString(text, f) {
    const n = text.length * 4 + 1;
    const p = M._malloc(n);
    M.stringToUTF8(text, p, n);
    try {
      return f(p);
    } finally {
      M._free(p);
    }
  }

  function applySettings(h) {
    if (settings.replay) withString(settings.replay, (p) => call("set_replay", h, p));
    for (const [id, v] of settings.params) call("set_param", h, id, v);
  }

  function fmtTime(s) {
    const m = Math.floor(s / 60);
    const t = s - 60 * m;
    return m + ":" + (t < 10 ? "0" : "") + t.toFixed(1);
  }

  function load(name, bytes) {
    stop();
    if (song) call("close", song.handle);
    song = null;
    // What was queued of the last song is not played before the next one.
    flush();
    $("player").hidden = true;
    $("download").hidden = true;
    let h;
    try {
      h = open(bytes);
    } catch (e) {
      showError(name + ": " + e.message);
      return;
    }
    showError("");
    song = { handle: h, bytes, name };
    $("title").textContent = str(call("title", h));
    $("tracker").textContent = str(call("tracker", h));
    $("format").textContent = str(call("format", h));
    $("duration").textContent = fmtTime(call("duration", h));
    const order = $("order");
    order.textContent = "";
    for (let i = 0; i < call("orders", h); i++) order.add(new Option(i + " (pattern " + call("order_pattern", h, i) + ")", i));
    const lines = [];
    for (let i = 1; i <= call("samples", h); i++) lines.push(String(i).padStart(2, "0") + " " + (str(call("sample_name", h, i)) || ""));
    $("samples").textContent = lines.join("\n");
    buildOptions(h);
    showPosition();
    $("player").hidden = false;
  }

  // The sound options the library answers for: a choice it calls unsupported
  // is shown disabled.
  function buildOptions(h) {
    const box = $("options");
    box.querySelectorAll("label").forEach((l) => l.remove());
    const replays = [];
    for (let i = 0; ; i++) {
      const n = str(call("replay_name", i));
      if (n === null) break;
      replays.push(n);
    }
    if (replays.length) {
      const sel = document.createElement("select");
      for (const n of replays) sel.add(new Option(n, n));
      sel.value = settings.replay || str(call("replay", h));
      sel.onchange = () => {
        settings.replay = sel.value;
        reopen();
      };
      addOption(box, "Replay", sel);
    }
    const probe = M._malloc(4);
    for (const p of PARAMS) {
      if (call("get_param", h, p.id, probe) !== OK) continue;
      const now = M.HEAP32[probe >> 2];
      const sel = document.createElement("select");
      for (const [v, label] of p.values) {
        const o = new Option(label, v);
        o.disabled = call("set_param", h, p.id, v) !== OK;
        sel.add(o);
      }
      call("set_param", h, p.id, now);
      sel.value = String(now);
      sel.onchange = () => {
        settings.params.set(p.id, Number(sel.value));
        reopen();
      };
      addOption(box, p.name, sel);
    }
    M._free(probe);
  }
  function addOption(box, name, control) {
    const l = document.createElement("label");
    l.append(name + " ", control, " ");
    box.append(l);
  }

  // Settings take effect from where the song is.
  function reopen() {
    if (!song) return;
    const at = call("position_seconds", song.handle);
    call("close", song.handle);
    song.handle = open(song.bytes);
    call("seek_seconds", song.handle, at);
    flush();
  }

  function showPosition() {
    if (!song) return;
    let mark = { order: call("position_order", song.handle), row: call("position_row", song.handle),
                 secs: call("position_seconds", song.handle) };
    if (audio.playing || audio.marks.length) {
      while (audio.marks.length > 1 && audio.marks[1].at <= audio.played) audio.marks.shift();
      if (audio.marks.length) mark = audio.marks[0];
    }
    $("position").textContent = "order " + mark.order + ", row " + mark.row + ", " + fmtTime(mark.secs);
  }

  // Keeps about half a second rendered ahead of what the sink has played.
  function pump() {
    if (!audio.playing || !song) return;
    const h = song.handle;
    const frames = 2048;
    const buf = M._malloc(frames * 4);
    while (audio.rendered - audio.played < RATE / 2) {
      audio.marks.push({ at: audio.rendered, order: call("position_order", h), row: call("position_row", h),
                         secs: call("position_seconds", h) });
      const n = call("render", h, buf, frames);
      if (n === 0) break;
      const pcm = M.HEAP16.subarray(buf >> 1, (buf >> 1) + 2 * n);
      const l = new Float32Array(n);
      const r = new Float32Array(n);
      for (let i = 0; i < n; i++) {
        l[i] = pcm[2 * i] / 32768;
        r[i] = pcm[2 * i + 1] / 32768;
      }
      if (!window.minimodPlayer.heard) window.minimodPlayer.heard = l.some((v) => v !== 0) || r.some((v) => v !== 0);
      audio.node.port.postMessage({ l, r }, [l.buffer, r.buffer]);
      audio.rendered += n;
    }
    M._free(buf);
  }

  function flush() {
    if (audio.node) audio.node.port.postMessage({ flush: true });
    audio.rendered = audio.played;
    audio.marks = [];
    pump();
    showPosition();
  }

  async function play() {
    if (!audio.ctx) {
      const Context = window.AudioContext || window.webkitAudioContext;
      audio.ctx = new Context({ sampleRate: RATE });
      await audio.ctx.audioWorklet.addModule("audio-worklet.js");
      audio.node = new AudioWorkletNode(audio.ctx, "quelm-sink", { numberOfInputs: 0, numberOfOutputs: 1,
                                                                   outputChannelCount: [2] });
      audio.gain = audio.ctx.createGain();
      audio.gain.gain.value = $("volume").value / 100;
      audio.node.connect(audio.gain).connect(audio.ctx.destination);
      audio.node.port.onmessage = (e) => {
        audio.played = e.data;
        pump();
      };
      window.minimodPlayer.ctx = audio.ctx;
      window.minimodPlayer.node = audio.node;
    }
    await audio.ctx.resume();
    audio.playing = true;
    $("play").textContent = "Pause";
    pump();
  }

  function stop() {
    audio.playing = false;
    $("play").textContent = "Play";
    if (audio.ctx) audio.ctx.suspend();
  }

  // The whole song in the page, as `minimod render --seconds <duration>` writes it.
  function saveWav() {
    if (!song) return;
    const h = open(song.bytes);
    try {
      const seconds = call("duration", h);
      const frames = Math.floor(seconds * RATE);
      const data = new Uint8Array(44 + 4 * frames);
      const v = new DataView(data.buffer);
      const text = (at, s) => [...s].forEach((c, i) => (data[at + i] = c.charCodeAt(0)));
      text(0, "RIFF");
      v.setUint32(4, 36 + 4 * frames, true);
      text(8, "WAVEfmt ");
      v.setUint32(16, 16, true);
      v.setUint16(20, 1, true);
      v.setUint16(22, 2, true);
      v.setUint32(24, RATE, true);
      v.setUint32(28, RATE * 4, true);
      v.setUint16(32, 4, true);
      v.setUint16(34, 16, true);
      text(36, "data");
      v.setUint32(40, 4 * frames, true);
      const chunk = 8192;
      const buf = M._malloc(chunk * 4);
      let done = 0;
      while (done < frames) {
        const n = call("render", h, buf, Math.min(chunk, frames - done));
        if (n === 0) break;
        data.set(M.HEAPU8.subarray(buf, buf + 4 * n), 44 + 4 * done);
        done += n;
      }
      M._free(buf);
      const a = $("download");
      if (a.href) URL.revokeObjectURL(a.href);
      a.href = URL.createObjectURL(new Blob([data], { type: "audio/wav" }));
      a.download = song.name.replace(/\.[^.]*$/, "") + ".wav";
      a.textContent = a.download;
      a.hidden = false;
      window.minimodPlayer.wavSeconds = seconds;
      window.minimodPlayer.wav = data;
      a.click();
    } finally {
      call("close", h);
    }
  }

  async function readFile(file) {
    if (!file) return;
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (e) {
      showError(file.name + ": " + e.message);
      return;
    }
    load(file.name, bytes);
  }

  // What the page's tests read.
  window.minimodPlayer = { ready: false, heard: false, ctx: null, node: null, wav: null, wavSeconds: 0,
                           queued: () => audio.rendered - audio.played };
  window.Module = {
    onRuntimeInitialized() {
      M = window.Module;
      window.minimodPlayer.ready = true;
    },
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
  };
  $("file").addEventListener("change", (e) => readFile(e.target.files[0]));
  const drop = $("drop");
  drop.addEventListener("dragover", (e) => {
    e.preventDefault();
    drop.classList.add("over");
  });
  drop.addEventListener("dragleave", () => drop.classList.remove("over"));
  drop.addEventListener("drop", (e) => {
    e.preventDefault();
    drop.classList.remove("over");
    readFile(e.dataTransfer.files[0]);
  });
  $("play").addEventListener("click", () => (audio.playing ? stop() : play().catch((e) => showError(String(e)))));
  $("order").addEventListener("change", (e) => {
    if (!song) return;
    call("seek_order", song.handle, Number(e.target.value), 0);
    flush();
  });
  $("volume").addEventListener("input", (e) => {
    if (audio.gain) audio.gain.gain.value = e.target.value / 100;
  });
  $("save").addEventListener("click", () => {
    try {
      saveWav();
    } catch (e) {
      showError(String(e.message || e));
    }
  });
  setInterval(showPosition, 100);
})();
