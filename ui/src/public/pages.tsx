// The public pages, as the router imports them.
export { LandingPage } from "./LandingPage";
export { SupportPage } from "./SupportPage";
export { PrivacyPage, TermsPage } from "./LegalPage";
export { DeleteAccountPage } from "./DeleteAccountPage";
