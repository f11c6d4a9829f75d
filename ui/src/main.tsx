import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { createBrowserRouter, RouterProvider } from "react-router";
import "@/app/index.css";
import { loadCatalogue } from "@/i18n/catalogues";
import { defaultLocale, localeFromPath } from "@/i18n/locales";
import { markTimeline } from "@/lib/timeline";
import { routes } from "@/router/routes";

markTimeline("entry");
const router = createBrowserRouter(routes);

// The page's catalogue (preloaded by its document) is here before the first render; the router
// meanwhile loads the route's screens.
void loadCatalogue(localeFromPath(window.location.pathname) ?? defaultLocale)
  .catch(() => undefined)
  .then(() => {
    markTimeline("catalogue-ready");
    createRoot(document.getElementById("root")!).render(
      <StrictMode>
        <RouterProvider router={router} />
      </StrictMode>,
    );
  });
