// The page's sound sink on the audio thread: plays the chunks the page sends
// (left and right Float32Arrays, in order), silence when none is there, and
// reports the frames played so far: the page's audio clock. A { flush: true }
// message drops what is queued (the player's seeks and setting changes).
class QuelmSink extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];
    this.offset = 0;
    this.played = 0;
    this.unreported = 0;
    this.port.onmessage = (e) => {
      if (e.data.flush) {
        this.chunks = [];
        this.offset = 0;
      } else {
        this.chunks.push(e.data);
      }
    };
  }

  process(inputs, outputs) {
    const left = outputs[0][0];
    const right = outputs[0][1] || left;
    const n = left.length;
    let i = 0;
    while (i < n && this.chunks.length) {
      const c = this.chunks[0];
      const k = Math.min(n - i, c.l.length - this.offset);
      left.set(c.l.subarray(this.offset, this.offset + k), i);
      if (right !== left) right.set(c.r.subarray(this.offset, this.offset + k), i);
      i += k;
      this.offset += k;
      if (this.offset === c.l.length) {
        this.chunks.shift();
        this.offset = 0;
      }
    }
    if (i < n) {
      left.fill(0, i);
      if (right !== left) right.fill(0, i);
    }
    this.played += n;
    this.unreported += n;
    // About every 12 ms: often enough for 50 ms refill passes.
    if (this.unreported >= 512) {
      this.port.postMessage(this.played);
      this.unreported = 0;
    }
    return true;
  }
}

registerProcessor("quelm-sink", QuelmSink);
