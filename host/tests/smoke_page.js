// Test-only page script for the window smoke test and the start-up benchmark (added through
// PENNIX_TEST_USER_SCRIPT). Reports what the page sees on the console, which the host prints.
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
  host.listen("deep-link://new-url", (links) => console.log("SMOKE new-url " + JSON.stringify(links)))
    .then(() => console.log("SMOKE listening"));
});
