// Test-only page script for the window smoke test and the start-up benchmark (added through
// PENNIX_TEST_USER_SCRIPT). Reports what the page sees on the console, which the host prints.
// Start-up probe: the moment the sign-in card (in the floor program, its one line) is on
// screen — found in the document, then two frames later, once it has been painted.
(() => {
  const card = () => document.querySelector('[data-testid="sign-in-card"]');
  const report = () =>
    requestAnimationFrame(() => requestAnimationFrame(() => console.log("SMOKE card " + location.pathname)));
  if (card()) return report();
  const observer = new MutationObserver(() => {
    if (!card()) return;
    observer.disconnect();
    report();
  });
  observer.observe(document, { childList: true, subtree: true });
})();

window.addEventListener("load", () => {
  console.log("SMOKE load " + location.pathname);
  const host = window.pennixHost;
  if (!host) {
    console.log("SMOKE no-bridge");
    return;
  }
  host.invoke("get_startup_deeplink").then(
    (links) => console.log("SMOKE startup " + JSON.stringify(links)),
    (e) => console.log("SMOKE startup-failed " + e.message));
  host.invoke("app.version").then((v) => console.log("SMOKE version " + JSON.stringify(v)));
  host.invoke("shell.run", { cmd: "true" }).then(
    () => console.log("SMOKE refusal-missing"),
    (e) => console.log("SMOKE refused " + e.message));
  // As the interface's own listener does: subscribe, then take what waited in the host's queue.
  host.listen("deep-link://new-url", (links) => console.log("SMOKE new-url " + JSON.stringify(links)))
    .then(() => host.invoke("deepLink.getCurrent"))
    .then((queued) => {
      if (queued) console.log("SMOKE new-url " + JSON.stringify(queued));
      console.log("SMOKE listening");
    });
});

// Routing probes, started by the test through a handed-over link: web addresses must leave the
// window for the default browser, and page downloads must land in the download folder.
window.addEventListener("load", () => {
  const host = window.pennixHost;
  if (!host) return;
  host.listen("deep-link://new-url", (links) => {
    if (!links.includes("pennix://test/routing")) return;
    const click = (attrs) => {
      const a = document.createElement("a");
      Object.assign(a, attrs);
      a.textContent = "probe";
      document.body.appendChild(a);
      a.click();
      a.remove();
    };
    click({ href: "https://example.com/blank-target", target: "_blank" });
    window.open("https://example.com/window-open");
    click({ href: "https://example.com/same-window" });
    const blob = new Blob(["amount,currency\n12.5,USD\n"], { type: "text/csv" });
    click({ href: URL.createObjectURL(blob), download: "../expenses.csv" });
    host.invoke("openExternal.open", { url: "file:///etc/passwd" }).then(
      () => console.log("SMOKE file-opened"),
      (e) => console.log("SMOKE file-refused " + e.message));
    setTimeout(() => console.log("SMOKE still-on " + location.origin), 3000);
  });
});

// Process probes, also started through handed-over links.
window.addEventListener("load", () => {
  const host = window.pennixHost;
  if (!host) return;
  host.listen("deep-link://new-url", (links) => {
    if (links.includes("pennix://test/restart")) host.invoke("process.restart");
    if (links.includes("pennix://test/exit")) host.invoke("process.exit", { code: 0 });
  });
});
