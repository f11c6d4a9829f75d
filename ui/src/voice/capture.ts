// Microphone capture for one recording: the microphone stream, an audio context that feeds
// both the loudness analyser and the encoder, the one-second timer and the per-frame level.
// The encoder records the context's destination stream rather than the raw microphone
// track: the desktop web view's recorder encodes nothing from a raw track but records the
// destination stream correctly, and the same route works in every other web view.
import { FIXED_LEVEL, LIMIT_SECONDS, levelFromBins } from "./meter";

export const PREFERRED_FORMATS = [
  "audio/webm;codecs=opus",
  "audio/mp4",
  "audio/ogg;codecs=opus",
  "audio/webm",
] as const;

export type CaptureError = "unsupported" | "permission" | "recording";

type RecorderCtor = {
  new (stream: MediaStream, options?: MediaRecorderOptions): MediaRecorder;
  isTypeSupported?(type: string): boolean;
};

/** The platform facilities a capture uses; the browser's by default. */
export interface CapturePlatform {
  getUserMedia: ((c: MediaStreamConstraints) => Promise<MediaStream>) | null;
  MediaRecorder: RecorderCtor | null;
  AudioContext: (new () => AudioContext) | null;
  requestAnimationFrame(cb: () => void): number;
  cancelAnimationFrame(id: number): void;
  setInterval(cb: () => void, ms: number): unknown;
  clearInterval(id: unknown): void;
}

export function browserPlatform(): CapturePlatform {
  const g = globalThis as typeof globalThis & { webkitAudioContext?: new () => AudioContext };
  const md = typeof navigator !== "undefined" ? navigator.mediaDevices : undefined;
  return {
    getUserMedia: md && typeof md.getUserMedia === "function" ? (c) => md.getUserMedia(c) : null,
    MediaRecorder: typeof g.MediaRecorder === "function" ? g.MediaRecorder : null,
    AudioContext: g.AudioContext ?? g.webkitAudioContext ?? null,
    requestAnimationFrame: (cb) => g.requestAnimationFrame(cb),
    cancelAnimationFrame: (id) => g.cancelAnimationFrame(id),
    setInterval: (cb, ms) => g.setInterval(cb, ms),
    clearInterval: (id) => g.clearInterval(id as number),
  };
}

/** The first preferred format the recorder supports, or "" for the recorder's default. */
export function chooseFormat(isTypeSupported: ((t: string) => boolean) | undefined): string {
  if (!isTypeSupported) return "";
  for (const f of PREFERRED_FORMATS) {
    try {
      if (isTypeSupported(f)) return f;
    } catch {
      // a recorder that cannot answer supports none of them
    }
  }
  return "";
}

export interface CaptureEvents {
  onLevel(level: number): void;
  onElapsed(seconds: number): void;
  /** The recorder has stopped and delivered the whole recording; resources are released. */
  onRecorded(recording: Blob): void;
}

function isPermissionError(e: unknown): boolean {
  const name = (e as { name?: string } | null)?.name;
  return name === "NotAllowedError" || name === "SecurityError" || name === "PermissionDeniedError";
}

export class VoiceCapture {
  private stream: MediaStream | null = null;
  private recorder: MediaRecorder | null = null;
  private context: AudioContext | null = null;
  private analyser: AnalyserNode | null = null;
  private bins: Uint8Array<ArrayBuffer> | null = null;
  private frame: number | null = null;
  private timer: unknown = null;
  private chunks: Blob[] = [];
  private format = "";
  private elapsed = 0;
  private stopRequested = false;
  private disposed = false;
  private events: CaptureEvents;
  private platform: CapturePlatform;

  constructor(events: CaptureEvents, platform: CapturePlatform = browserPlatform()) {
    this.events = events;
    this.platform = platform;
  }

  get isActive(): boolean {
    return this.stream !== null || this.recorder !== null;
  }

  /** Opens the microphone and starts recording; resolves null once recording runs. */
  async start(): Promise<CaptureError | null> {
    const p = this.platform;
    if (!p.getUserMedia || !p.MediaRecorder) return "unsupported";
    this.discard();
    try {
      const stream = await p.getUserMedia({
        audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false },
      });
      this.stream = stream;
      if (this.disposed) {
        this.release();
        return null;
      }
      this.elapsed = 0;
      this.chunks = [];
      this.stopRequested = false;
      this.format = chooseFormat(p.MediaRecorder.isTypeSupported?.bind(p.MediaRecorder));

      const source = await this.openContext(stream);
      const recorder = new p.MediaRecorder(source, this.format ? { mimeType: this.format } : undefined);
      this.recorder = recorder;
      recorder.ondataavailable = (e: BlobEvent) => {
        if (e.data && e.data.size > 0) this.chunks.push(e.data);
      };
      recorder.onstop = () => this.finished(recorder);
      this.startLevel();
      recorder.start();
      this.timer = p.setInterval(() => this.tick(), 1000);
      return null;
    } catch (e) {
      this.discard();
      return isPermissionError(e) ? "permission" : "recording";
    }
  }

  /** Finish, or the thirtieth second: stops once, however often it is asked. */
  requestStop(): void {
    const r = this.recorder;
    if (!r || r.state !== "recording" || this.stopRequested) return;
    this.stopRequested = true;
    r.stop();
  }

  /** Drops the recording without delivering it. */
  cancel(): void {
    this.discard();
  }

  /** The panel is going away: nothing may be delivered or kept open afterwards. */
  dispose(): void {
    this.disposed = true;
    this.discard();
  }

  private discard(): void {
    const r = this.recorder;
    if (r) {
      r.onstop = null;
      r.ondataavailable = null;
      try {
        if (r.state !== "inactive") r.stop();
      } catch {
        // already stopped
      }
    }
    this.recorder = null;
    this.chunks = [];
    this.stopRequested = false;
    this.release();
  }

  private async openContext(stream: MediaStream): Promise<MediaStream> {
    const Ctor = this.platform.AudioContext;
    let context: AudioContext;
    try {
      if (!Ctor) throw new Error("no audio context");
      context = new Ctor();
    } catch {
      // Without a context there is no analyser and no destination route: record the
      // microphone track itself with the fixed level.
      this.events.onLevel(FIXED_LEVEL);
      return stream;
    }
    this.context = context;
    const source = context.createMediaStreamSource(stream);
    const destination = context.createMediaStreamDestination();
    source.connect(destination);
    try {
      const analyser = context.createAnalyser();
      analyser.fftSize = 256;
      source.connect(analyser);
      this.analyser = analyser;
      this.bins = new Uint8Array(analyser.frequencyBinCount);
    } catch {
      this.analyser = null;
      this.bins = null;
    }
    if (context.state === "suspended") await context.resume();
    return destination.stream;
  }

  private startLevel(): void {
    if (!this.analyser || !this.bins) {
      this.events.onLevel(FIXED_LEVEL);
      return;
    }
    const step = () => {
      if (!this.analyser || !this.bins) return;
      this.analyser.getByteFrequencyData(this.bins);
      this.events.onLevel(levelFromBins(this.bins));
      this.frame = this.platform.requestAnimationFrame(step);
    };
    this.frame = this.platform.requestAnimationFrame(step);
  }

  private tick(): void {
    if (this.elapsed >= LIMIT_SECONDS) return;
    this.elapsed += 1;
    this.events.onElapsed(this.elapsed);
    if (this.elapsed >= LIMIT_SECONDS) this.requestStop();
  }

  private finished(recorder: MediaRecorder): void {
    if (this.recorder !== recorder) return;
    const type = recorder.mimeType || this.format || "audio/webm";
    const recording = new Blob(this.chunks, { type });
    this.recorder = null;
    this.chunks = [];
    this.release();
    if (!this.disposed) this.events.onRecorded(recording);
  }

  /** Stops the microphone and every audio resource together. */
  private release(): void {
    const p = this.platform;
    if (this.stream) for (const t of this.stream.getTracks()) t.stop();
    this.stream = null;
    if (this.timer !== null) p.clearInterval(this.timer);
    this.timer = null;
    if (this.frame !== null) p.cancelAnimationFrame(this.frame);
    this.frame = null;
    this.analyser = null;
    this.bins = null;
    if (this.context) {
      const ctx = this.context;
      this.context = null;
      if (ctx.state !== "closed") void ctx.close().catch(() => undefined);
    }
    this.events.onLevel(0);
  }
}
