// The recorder in the real desktop window: Xvfb for the display, a private PulseAudio server
// whose null sink plays a spoken sentence and whose remapped monitor is the default
// microphone. The page script desktop-probe.js presses the buttons and reports the recording.
import { test, expect } from "@playwright/test";
import { spawn, execFileSync, type ChildProcess } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync, chmodSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { speak } from "./fixtures/voice/speech";

const repoRoot = resolve(import.meta.dirname, "..");
const binary =
  process.env.PENNIX_DESKTOP_BINARY ??
  [resolve(repoRoot, process.env.BUILD ?? "build", "host", "pennix-test"), resolve(repoRoot, "build-host", "host", "pennix-test")].find((p) => existsSync(p));
const RECORD_MS = 6000;

test.skip(!binary, "desktop program not built");
test.setTimeout(180_000);

function startGroup(cmd: string, args: string[], env: NodeJS.ProcessEnv): ChildProcess {
  return spawn(cmd, args, { env, detached: true, stdio: ["ignore", "pipe", "pipe"] });
}

function stopGroup(p: ChildProcess | null) {
  if (!p || p.pid === undefined || p.exitCode !== null) return;
  try {
    process.kill(-p.pid, "SIGTERM");
  } catch {
    // already gone
  }
}

test("the desktop window records the microphone through the audio context", async () => {
  const dir = mkdtempSync(join(tmpdir(), "pennix-voice-desktop-"));
  const runtime = join(dir, "run");
  mkdirSync(runtime);
  chmodSync(runtime, 0o700);
  const socket = join(dir, "pulse.sock");
  const env = {
    ...process.env,
    HOME: dir,
    XDG_RUNTIME_DIR: runtime,
    XDG_DATA_HOME: join(dir, "data"),
    XDG_CONFIG_HOME: join(dir, "config"),
    XDG_CACHE_HOME: join(dir, "cache"),
    PULSE_SERVER: `unix:${socket}`,
    DBUS_SESSION_BUS_ADDRESS: "disabled:",
  };
  const spoken = speak("desktop-coffee", "Coffee twelve dollars and taxi thirty five dollars", { tailSilence: 0.5 });
  const probe = join(dir, "probe.js");
  writeFileSync(probe, readFileSync(resolve(repoRoot, "e2e/fixtures/voice/desktop-probe.js"), "utf8").replace("__RECORD_MS__", String(RECORD_MS)));

  let pulse: ChildProcess | null = null;
  let player: ChildProcess | null = null;
  let app: ChildProcess | null = null;
  try {
    pulse = startGroup(
      "pulseaudio",
      [
        "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes", "--log-target=stderr",
        "-L", `module-native-protocol-unix auth-anonymous=1 socket=${socket}`,
        "-L", "module-null-sink sink_name=voice_sink",
        "-L", "module-remap-source master=voice_sink.monitor source_name=voice_mic",
      ],
      env,
    );
    await expect.poll(() => existsSync(socket), { timeout: 15_000 }).toBe(true);
    execFileSync("pactl", ["set-default-source", "voice_mic"], { env });
    player = startGroup("sh", ["-c", `while :; do paplay -d voice_sink "${spoken.path}" || exit 1; done`], env);

    let out = "";
    app = startGroup("xvfb-run", ["-a", "-s", "-screen 0 1280x900x24", binary!], { ...env, PENNIX_TEST_USER_SCRIPT: probe });
    app.stdout!.on("data", (c: Buffer) => (out += c.toString()));
    app.stderr!.on("data", (c: Buffer) => (out += c.toString()));
    const report = (tag: string) => {
      const line = out.split("\n").find((l) => l.includes(`[voice-probe] ${tag} `));
      return line ? JSON.parse(line.slice(line.indexOf(`[voice-probe] ${tag} `) + `[voice-probe] ${tag} `.length)) : undefined;
    };
    await expect
      .poll(() => (report("failed") ? "failed" : report("done") ? "done" : "waiting"), { timeout: 120_000, intervals: [500] })
      .not.toBe("waiting");
    expect(report("failed"), out.slice(-3000)).toBeUndefined();

    // The encoder records the audio context's destination, not the raw microphone track.
    expect(report("recorder")).toEqual({ options: { mimeType: "audio/mp4" }, fromMicrophoneTrack: false });
    expect(report("microphone").constraints).toEqual({ audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false } });
    const request = report("request");
    expect(request.fields).toEqual(["audio", "provider", "wallets", "categories", "currencies", "dictionaryHints", "correctionMappings", "localDate", "timeZone"]);
    expect(request.name).toBe("voice-expense.m4a");
    expect(request.type).toMatch(/^audio\/mp4/);
    expect(request.headers.sort()).toEqual(["Authorization", "apikey"]);
    // The level meter moved with the speech.
    const meter = report("meter");
    expect(meter.max).toBeGreaterThan(16.5);
    expect(meter.max - meter.min).toBeGreaterThan(0.5);
    // Everything was released and the answer reached review.
    expect(report("review")).toEqual({ items: 1, liveTracks: 0, openContexts: 0, recorders: 1 });

    // The recording holds the played speech: several seconds, well above silence.
    const file = join(dir, "recording.m4a");
    writeFileSync(file, Buffer.from(report("audio").base64, "base64"));
    const pcm = execFileSync("ffmpeg", ["-v", "error", "-i", file, "-ac", "1", "-ar", "16000", "-f", "s16le", "-"], { maxBuffer: 64 << 20 });
    const samples = new Int16Array(pcm.buffer, pcm.byteOffset, pcm.length >> 1);
    const seconds = samples.length / 16000;
    let sum = 0;
    for (const s of samples) sum += s * s;
    const rms = Math.sqrt(sum / Math.max(1, samples.length));
    console.log(`desktop recording: ${request.size} bytes, ${seconds.toFixed(2)} s, rms ${rms.toFixed(0)}`);
    expect(seconds).toBeGreaterThan(RECORD_MS / 1000 - 1.5);
    expect(rms).toBeGreaterThan(300);
  } finally {
    stopGroup(app);
    stopGroup(player);
    stopGroup(pulse);
    await new Promise((r) => setTimeout(r, 500));
    rmSync(dir, { recursive: true, force: true });
  }
});
