import { useEffect } from "react";

export const NOT_FOUND_TITLE = "404: This page could not be found.";

export function NotFoundPage() {
  useEffect(() => {
    document.title = NOT_FOUND_TITLE;
  }, []);
  return (
    <div className="flex min-h-svh items-center justify-center">
      <div className="flex items-center gap-5">
        <h1 className="border-e pe-5 text-2xl font-medium">404</h1>
        <h2 className="text-sm">This page could not be found.</h2>
      </div>
    </div>
  );
}
