export { hostBridge, isDesktop, type PennixHost, type Unlisten } from "./bridge";
export { getAppVersion, openExternal } from "./utils";
