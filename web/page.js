// The page around the intro: layout, the click that starts it with its sound,
// the animation-frame loop, the sound sink, the end and the test mode
// (index.html?ticks=N&keys=LIST, with &each: every tick presented, as the
// page does at 60 Hz, rather than the held frame only).
"use strict";

(function () {
  const params = new URLSearchParams(location.search);
  const test = params.has("ticks");
  const canvas = document.getElementById("screen");
  const note = document.getElementById("note");
  const overlay = document.getElementById("overlay");
  const again = document.getElementById("again");
  const noteHeight = 18;
  const times = (window.quelmTimes = {});

  // Black page, the canvas centred and scaled to fit with its aspect kept;
  // whole-pixel sizes and offsets, so that 1:1 stays crisp.
  function layout() {
    if (test) return;
    const w = window.innerWidth;
    const h = Math.max(1, window.innerHeight - noteHeight);
    const scale = Math.min(w / 1024, h / 768);
    const cw = Math.max(1, Math.floor(1024 * scale));
    const ch = Math.max(1, Math.floor(768 * scale));
    const left = Math.floor((w - cw) / 2);
    const top = Math.floor((h - ch) / 2);
    canvas.style.width = cw + "px";
    canvas.style.height = ch + "px";
    canvas.style.left = left + "px";
    canvas.style.top = top + "px";
    canvas.style.imageRendering = scale >= 1 ? "pixelated" : "auto";
    note.style.top = top + ch + "px";
  }

  function updateNote() {
    note.textContent = document.fullscreenElement
      ? "Esc leaves full screen first (the browser keeps it); press it again to end the intro."
      : "Space or Alt+Enter: full screen \u00b7 Esc: end \u00b7 F1: frame rate \u00b7 F2 to F4: shadow, shading, mirror";
  }

  // The sound sink: an AudioWorklet, else a script processor. Both play the
  // chunks the intro sends (Module.quelmSound.push) and report the frames
  // played, which drive the intro's refill passes.
  const sound = {
    ctx: null,
    node: null,
    pending: [],
    chunks: [],
    offset: 0,
    played: 0,
    heard: false,  // a sample other than silence has been sent
    push(l, r) {
      if (!this.heard) this.heard = l.some((v) => v !== 0) || r.some((v) => v !== 0);
      if (this.node) this.node.port.postMessage({ l, r }, [l.buffer, r.buffer]);
      else this.pending.push({ l, r });
    },
  };

  function startSound() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    let ctx;
    try {
      ctx = new Context({ sampleRate: 44100 });
    } catch (e) {
      return;
    }
    sound.ctx = ctx;
    ctx.resume();
    const fallback = () => {
      const proc = ctx.createScriptProcessor(2048, 0, 2);
      proc.onaudioprocess = (e) => {
        const left = e.outputBuffer.getChannelData(0);
        const right = e.outputBuffer.getChannelData(1);
        const n = left.length;
        let i = 0;
        while (i < n && sound.pending.length) {
          const c = sound.pending[0];
          const k = Math.min(n - i, c.l.length - sound.offset);
          left.set(c.l.subarray(sound.offset, sound.offset + k), i);
          right.set(c.r.subarray(sound.offset, sound.offset + k), i);
          i += k;
          sound.offset += k;
          if (sound.offset === c.l.length) {
            sound.pending.shift();
            sound.offset = 0;
          }
        }
        left.fill(0, i);
        right.fill(0, i);
        sound.played += n;
        Module._quelm_sound_played(sound.played);
      };
      proc.connect(ctx.destination);
      sound.node = null;
    };
    if (!ctx.audioWorklet || !window.AudioWorkletNode) return fallback();
    ctx.audioWorklet.addModule("audio-worklet.js").then(() => {
      const node = new AudioWorkletNode(ctx, "quelm-sink", {
        numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2],
      });
      node.port.onmessage = (e) => Module._quelm_sound_played(e.data);
      node.connect(ctx.destination);
      for (const c of sound.pending) node.port.postMessage(c, [c.l.buffer, c.r.buffer]);
      sound.pending = [];
      sound.node = node;
    }, fallback);
  }
  window.quelmSound = sound;

  // The time spent in the intro's frames, without the waits between
  // animation frames: in test mode, the CPU cost of its ticks.
  times.busy = 0;
  function frame(now) {
    const begin = performance.now();
    const state = Module._quelm_frame(now);
    const end = performance.now();
    times.busy += end - begin;
    if (times.firstFrame === undefined) times.firstFrame = end;
    if (state === 0) requestAnimationFrame(frame);
    else if (state === 1 && !test) ended();
  }

  // The last (black) frame stays; the page offers to play again.
  function ended() {
    if (document.fullscreenElement && document.exitFullscreen) document.exitFullscreen().catch(() => {});
    again.hidden = false;
  }

  function start() {
    overlay.hidden = true;
    again.hidden = true;
    if (!sound.ctx) startSound();
    Module._quelm_start(1);
    requestAnimationFrame(frame);
  }

  function ready() {
    times.ready = performance.now();
    Module.quelmScreen = window.quelmPresenter(canvas);
    if (test) {
      document.body.classList.add("test");
      const why = Module.ccall("quelm_start_test", "string", ["string", "string", "number"],
                               [params.get("ticks"), params.get("keys") || "", params.has("each") ? 1 : 0]);
      if (why) {
        document.title = "quelm: " + why;
        return;
      }
      requestAnimationFrame(frame);
      return;
    }
    overlay.hidden = false;
  }

  window.Module = {
    onRuntimeInitialized: ready,
    quelmSound: sound,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
  };
  overlay.addEventListener("click", start);
  again.addEventListener("click", start);
  window.addEventListener("resize", layout);
  document.addEventListener("fullscreenchange", () => { layout(); updateNote(); });
  layout();
  updateNote();
})();
