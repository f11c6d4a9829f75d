import { beforeEach, describe, expect, it } from "vitest";
import { chooseFormat, VoiceCapture, type CapturePlatform } from "./capture";

class FakeTrack {
  stopped = false;
  stop() {
    this.stopped = true;
  }
}
class FakeStream {
  tracks = [new FakeTrack()];
  getTracks() {
    return this.tracks;
  }
}

let recorders: FakeRecorder[] = [];
let supported: string[] = [];
let recorderMime = "";
let recorderThrows = false;

class FakeRecorder {
  static isTypeSupported(t: string) {
    return supported.includes(t);
  }
  state: "inactive" | "recording" = "inactive";
  stopCalls = 0;
  mimeType: string;
  ondataavailable: ((e: { data: Blob }) => void) | null = null;
  onstop: (() => void) | null = null;
  constructor(
    public stream: unknown,
    public options?: { mimeType?: string },
  ) {
    if (recorderThrows) throw new Error("encoder failure");
    this.mimeType = recorderMime;
    recorders.push(this);
  }
  start() {
    this.state = "recording";
  }
  stop() {
    this.stopCalls++;
    this.state = "inactive";
  }
  /** What the browser does later, asynchronously, after stop(). */
  deliver(...parts: string[]) {
    for (const p of parts) this.ondataavailable?.({ data: new Blob([p]) });
    this.onstop?.();
  }
}

let contexts: FakeContext[] = [];
let analyserThrows = false;
let contextThrows = false;
let binsValue = 45;

class FakeContext {
  state: "running" | "suspended" | "closed" = "suspended";
  resumed = false;
  destination = { stream: new FakeStream() };
  sourceConnections: unknown[] = [];
  constructor() {
    if (contextThrows) throw new Error("no context");
    contexts.push(this);
  }
  createMediaStreamSource(stream: unknown) {
    return { stream, connect: (n: unknown) => this.sourceConnections.push(n) };
  }
  createMediaStreamDestination() {
    return this.destination;
  }
  createAnalyser() {
    if (analyserThrows) throw new Error("no analyser");
    return {
      fftSize: 2048,
      get frequencyBinCount() {
        return this.fftSize / 2;
      },
      getByteFrequencyData: (a: Uint8Array) => a.fill(binsValue),
    };
  }
  async resume() {
    this.resumed = true;
    this.state = "running";
  }
  async close() {
    this.state = "closed";
  }
}

class Clock {
  intervals = new Map<number, () => void>();
  frames = new Map<number, () => void>();
  next = 1;
  tickSeconds(n: number) {
    for (let i = 0; i < n; i++) for (const cb of [...this.intervals.values()]) cb();
  }
  runFrame() {
    const cbs = [...this.frames.values()];
    this.frames.clear();
    for (const cb of cbs) cb();
  }
}

let clock: Clock;
let mic: FakeStream | null;
let micError: { name: string } | null;
let events: { level: number[]; elapsed: number[]; recorded: Blob[] };

function platform(patch: Partial<CapturePlatform> = {}): CapturePlatform {
  return {
    getUserMedia: async (c) => {
      expect(c).toEqual({ audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false } });
      if (micError) throw micError;
      mic = new FakeStream();
      return mic as unknown as MediaStream;
    },
    MediaRecorder: FakeRecorder as unknown as CapturePlatform["MediaRecorder"],
    AudioContext: FakeContext as unknown as CapturePlatform["AudioContext"],
    requestAnimationFrame: (cb) => {
      const id = clock.next++;
      clock.frames.set(id, cb);
      return id;
    },
    cancelAnimationFrame: (id) => void clock.frames.delete(id),
    setInterval: (cb) => {
      const id = clock.next++;
      clock.intervals.set(id, cb);
      return id;
    },
    clearInterval: (id) => void clock.intervals.delete(id as number),
    ...patch,
  };
}

function capture(patch: Partial<CapturePlatform> = {}) {
  return new VoiceCapture(
    {
      onLevel: (l) => events.level.push(l),
      onElapsed: (s) => events.elapsed.push(s),
      onRecorded: (b) => events.recorded.push(b),
    },
    platform(patch),
  );
}

function expectReleased() {
  expect(mic?.tracks.every((t) => t.stopped)).toBe(true);
  expect(contexts.every((c) => c.state === "closed")).toBe(true);
  expect(clock.intervals.size).toBe(0);
  expect(clock.frames.size).toBe(0);
  expect(events.level.at(-1)).toBe(0);
}

beforeEach(() => {
  recorders = [];
  contexts = [];
  supported = ["audio/webm;codecs=opus", "audio/mp4", "audio/ogg;codecs=opus", "audio/webm"];
  recorderMime = "";
  recorderThrows = false;
  analyserThrows = false;
  contextThrows = false;
  binsValue = 45;
  clock = new Clock();
  mic = null;
  micError = null;
  events = { level: [], elapsed: [], recorded: [] };
});

describe("chooseFormat", () => {
  it.each([
    [["audio/webm;codecs=opus", "audio/mp4"], "audio/webm;codecs=opus"],
    [["audio/mp4"], "audio/mp4"],
    [["audio/ogg;codecs=opus", "audio/webm"], "audio/ogg;codecs=opus"],
    [["audio/webm"], "audio/webm"],
    [["audio/wav"], ""],
    [[], ""],
  ])("%j → %j", (list, want) => {
    expect(chooseFormat((t) => list.includes(t))).toBe(want);
  });
  it("without isTypeSupported the default format", () => expect(chooseFormat(undefined)).toBe(""));
});

describe("starting", () => {
  it.each([
    ["no microphone capture", { getUserMedia: null }],
    ["no recorder", { MediaRecorder: null }],
  ])("%s → unsupported", async (_n, patch) => {
    expect(await capture(patch).start()).toBe("unsupported");
    expect(recorders).toHaveLength(0);
  });

  it.each([
    ["NotAllowedError", "permission"],
    ["SecurityError", "permission"],
    ["NotFoundError", "recording"],
    ["NotReadableError", "recording"],
  ])("getUserMedia %s → %s", async (name, want) => {
    micError = { name };
    const c = capture();
    expect(await c.start()).toBe(want);
    expect(c.isActive).toBe(false);
    micError = null;
    expect(await c.start()).toBe(null); // usable again at once
  });

  it("a recorder failure releases the microphone and the context", async () => {
    recorderThrows = true;
    const c = capture();
    expect(await c.start()).toBe("recording");
    expectReleased();
    expect(contexts).toHaveLength(1);
  });

  it("records the audio context's destination, not the raw microphone", async () => {
    await capture().start();
    const [ctx] = contexts;
    expect(recorders[0].stream).toBe(ctx.destination.stream);
    expect(recorders[0].stream).not.toBe(mic);
    expect(ctx.sourceConnections[0]).toBe(ctx.destination);
    expect(ctx.resumed).toBe(true);
    expect(recorders[0].state).toBe("recording");
  });

  it("uses the first supported format, or the recorder's default", async () => {
    supported = ["audio/mp4"];
    await capture().start();
    expect(recorders[0].options).toEqual({ mimeType: "audio/mp4" });
    supported = [];
    await capture().start();
    expect(recorders[1].options).toBeUndefined();
  });

  it("without an audio context records the microphone track at the fixed level", async () => {
    contextThrows = true;
    expect(await capture().start()).toBe(null);
    expect(recorders[0].stream).toBe(mic);
    expect(events.level.at(-1)).toBe(0.35);
  });
});

describe("level meter", () => {
  it("reads a 256-point analyser every frame", async () => {
    await capture().start();
    clock.runFrame();
    expect(events.level.at(-1)).toBeCloseTo(0.5, 10);
    binsValue = 90;
    clock.runFrame();
    expect(events.level.at(-1)).toBe(1);
    expect(clock.frames.size).toBe(1);
  });

  it("an analyser failure fixes the level at 0.35 and recording goes on", async () => {
    analyserThrows = true;
    expect(await capture().start()).toBe(null);
    expect(events.level.at(-1)).toBe(0.35);
    expect(clock.frames.size).toBe(0);
    expect(recorders[0].state).toBe("recording");
  });
});

describe("stopping", () => {
  it("Finish twice stops once and delivers one recording, empty chunks left out", async () => {
    recorderMime = "audio/webm;codecs=opus";
    const c = capture();
    await c.start();
    c.requestStop();
    c.requestStop();
    expect(recorders[0].stopCalls).toBe(1);
    recorders[0].deliver("ab", "", "cd");
    expect(events.recorded).toHaveLength(1);
    expect(events.recorded[0].type).toBe("audio/webm;codecs=opus");
    expect(await events.recorded[0].text()).toBe("abcd");
    expectReleased();
  });

  it("the thirtieth second stops by itself; the count never passes 30", async () => {
    const c = capture();
    await c.start();
    clock.tickSeconds(29);
    expect(recorders[0].stopCalls).toBe(0);
    clock.tickSeconds(1);
    expect(recorders[0].stopCalls).toBe(1);
    c.requestStop(); // Finish in the same second
    clock.tickSeconds(3);
    expect(recorders[0].stopCalls).toBe(1);
    expect(events.elapsed).toEqual(Array.from({ length: 30 }, (_, k) => k + 1));
    recorders[0].deliver("x");
    expect(events.recorded).toHaveLength(1);
  });

  it.each([
    ["", "audio/mp4", "audio/mp4"],
    ["audio/ogg;codecs=opus", "audio/webm;codecs=opus", "audio/ogg;codecs=opus"],
    ["", "", "audio/webm"],
  ])("recording type: actual %j, chosen %j → %j", async (actual, chosen, want) => {
    supported = chosen ? [chosen] : [];
    recorderMime = actual;
    const c = capture();
    await c.start();
    c.requestStop();
    recorders[0].deliver("x");
    expect(events.recorded[0].type).toBe(want);
  });

  it("Cancel: nothing is delivered and everything is released", async () => {
    const c = capture();
    await c.start();
    clock.runFrame();
    c.cancel();
    expect(recorders[0].stopCalls).toBe(1);
    recorders[0].deliver("late"); // the browser's stop event still arrives
    expect(events.recorded).toHaveLength(0);
    expectReleased();
  });

  it("Cancel after Finish, before the data arrives, still delivers nothing", async () => {
    const c = capture();
    await c.start();
    c.requestStop();
    c.cancel();
    recorders[0].deliver("late");
    expect(events.recorded).toHaveLength(0);
    expectReleased();
  });

  it("leaving the screen while recording releases everything and delivers nothing", async () => {
    const c = capture();
    await c.start();
    c.requestStop();
    c.dispose();
    recorders[0].deliver("late");
    expect(events.recorded).toHaveLength(0);
    expectReleased();
  });

  it("leaving the screen while the microphone is opening closes it when it opens", async () => {
    const c = capture();
    const started = c.start();
    c.dispose();
    await started;
    expect(mic?.tracks[0].stopped).toBe(true);
    expect(recorders).toHaveLength(0);
  });

  it("a new recording after one finished starts clean", async () => {
    const c = capture();
    await c.start();
    c.requestStop();
    recorders[0].deliver("one");
    await c.start();
    clock.tickSeconds(2);
    c.requestStop();
    recorders[1].deliver("two");
    expect(await events.recorded[1].text()).toBe("two");
    expect(events.elapsed.slice(-2)).toEqual([1, 2]);
  });
});
