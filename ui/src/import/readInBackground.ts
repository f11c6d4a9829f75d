// A chosen file read in a worker where the page can start one, else on the page's thread; the
// caller is told how far the reading has come.
import { parseCamt } from "./camt";
import { readStatementBytes, type FileReading } from "./readFile";
import { StatementError, type StatementErrorCode } from "./statement";

export type ReadProgress = number;

export type WorkerAnswer =
  | { kind: "progress"; value: number }
  | { kind: "done"; reading: FileReading }
  | { kind: "camt"; text: string }
  | { kind: "error"; code: StatementErrorCode | null; line: number | null; message: string };

function inWorker(buffer: ArrayBuffer, onProgress: (p: ReadProgress) => void): Promise<FileReading> | null {
  let worker: Worker;
  try {
    worker = new Worker(new URL("./statement.worker.ts", import.meta.url), { type: "module" });
  } catch {
    return null;
  }
  return new Promise<FileReading>((resolve, reject) => {
    worker.onmessage = (event: MessageEvent<WorkerAnswer>) => {
      const a = event.data;
      if (a.kind === "progress") return onProgress(a.value);
      worker.terminate();
      if (a.kind === "done") resolve(a.reading);
      else if (a.kind === "camt") {
        try {
          resolve({ format: "camt", statement: parseCamt(a.text) });
        } catch (e) {
          reject(e);
        }
      } else reject(a.code ? new StatementError(a.code, a.line) : new Error(a.message));
    };
    worker.onerror = (event) => {
      event.preventDefault();
      worker.terminate();
      reject(new Error("the statement reader stopped"));
    };
    worker.postMessage(buffer, [buffer]);
  });
}

export async function readStatementFile(file: Blob, onProgress: (p: ReadProgress) => void): Promise<FileReading> {
  onProgress(0.05);
  const buffer = await file.arrayBuffer();
  onProgress(0.2);
  // The buffer is copied, not moved: the page still has it should the worker fail to start.
  const running = typeof Worker === "function" ? inWorker(buffer.slice(0), onProgress) : null;
  let reading: FileReading;
  if (running) {
    try {
      reading = await running;
    } catch (e) {
      if (e instanceof StatementError) throw e;
      reading = readStatementBytes(new Uint8Array(buffer));
    }
  } else {
    reading = readStatementBytes(new Uint8Array(buffer));
  }
  onProgress(1);
  return reading;
}
