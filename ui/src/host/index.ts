export { hostBridge, isDesktop, type PennixHost, type Unlisten } from "./bridge";
export { getAppVersion, openExternal, rememberLocale, restartApp } from "./utils";
export { checkForUpdates, type Update, type UpdateCheck } from "./updates";
