// Reads a statement off the page's thread, so that a file of tens of thousands of rows leaves
// the window responsive. CAMT files need the browser's XML parser, which workers lack: they are
// handed back as text for the page to read.
import { decodeStatement } from "./decode";
import { MAX_FILE_BYTES, readStatementText, sniffFormat } from "./readFile";
import { StatementError } from "./statement";
import type { WorkerAnswer } from "./readInBackground";

self.onmessage = (event: MessageEvent<ArrayBuffer>) => {
  const post = (answer: WorkerAnswer) => (self as unknown as Worker).postMessage(answer);
  try {
    const bytes = new Uint8Array(event.data);
    if (bytes.length > MAX_FILE_BYTES) throw new StatementError("tooLarge");
    const { text } = decodeStatement(bytes);
    post({ kind: "progress", value: 0.4 });
    if (text.trim() && sniffFormat(text) === "camt") return post({ kind: "camt", text });
    post({ kind: "done", reading: readStatementText(text) });
  } catch (e) {
    if (e instanceof StatementError) post({ kind: "error", code: e.code, line: e.line, message: e.message });
    else post({ kind: "error", code: null, line: null, message: String(e) });
  }
};
