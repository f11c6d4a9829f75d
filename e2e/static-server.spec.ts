// The test server answers like the desktop host's asset table, so pages load the same way.
import { request as http } from "node:http";
import { appUrl, expect, test } from "./fixtures";

function get(path: string): Promise<{ status: number; type: string; body: string }> {
  // A raw request, so the path reaches the server exactly as written.
  const base = new URL(appUrl("/"));
  return new Promise((resolve, reject) => {
    const req = http({ host: base.hostname, port: base.port, path, method: "GET" }, (res) => {
      let body = "";
      res.on("data", (c) => (body += c));
      res.on("end", () => resolve({ status: res.statusCode ?? 0, type: String(res.headers["content-type"]), body }));
    });
    req.on("error", reject);
    req.end();
  });
}

test("resolution: trailing slash, query, percent-escapes, .html and index.html; nothing else", async () => {
  const page = await get("/en/sign-in/index.html");
  expect(page.status).toBe(200);
  for (const path of ["/en/sign-in", "/en/sign-in/", "/en/sign-in/?error=link_expired", "/en/sign-in#x", "/en/sign%2Din/"]) {
    const res = await get(path);
    expect(res.status, path).toBe(200);
    expect(res.body, path).toBe(page.body);
    expect(res.type, path).toContain("text/html");
  }
  expect((await get("/404")).body).toContain("404: This page could not be found.");
  for (const path of ["/", "/index.html", "/en/nowhere", "/de/sign-in/", "/%2e%2e/%2e%2e/etc/passwd", "/%E0%A4%A"]) {
    expect((await get(path)).status, path).toBe(404);
  }
  expect((await get("/ar/account/index.html")).body).toContain('<html lang="ar" dir="rtl"');
});

test("scripts, styles and fonts carry their content types", async () => {
  const html = (await get("/en/sign-in/")).body;
  const script = /src="(\/assets\/[^"]+\.js)"/.exec(html)![1];
  const style = /href="(\/assets\/[^"]+\.css)"/.exec(html)![1];
  expect((await get(script)).type).toContain("text/javascript");
  const css = await get(style);
  expect(css.type).toContain("text/css");
  const font = /url\((\/assets\/[^)]+\.woff2)\)/.exec(css.body)![1];
  expect((await get(font)).type).toBe("font/woff2");
});
