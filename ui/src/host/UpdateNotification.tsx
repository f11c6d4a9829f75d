// The update notice of every page: an automatic check when the page frame appears and then every
// hour, a manual check on `pennix:check-updates`, and the dialog that downloads and installs.
import { useCallback, useEffect, useRef, useState } from "react";
import { Download, RefreshCw, Repeat, Sparkles } from "lucide-react";
import { toast } from "sonner";
import { useTranslations } from "use-intl";
import { Button } from "@/components/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/components/dialog";
import { restartApp } from "./utils";
import { checkForUpdates, downloadPercent, formatSize, notesToItems, type Update } from "./updates";

export const CHECK_UPDATES_EVENT = "pennix:check-updates";
export const UPDATE_CHECK_INTERVAL_MS = 3_600_000;
const TOAST_ID = "update-check";

interface Progress {
  downloaded: number;
  total: number | null;
}

export function UpdateNotification() {
  const t = useTranslations("desktop.updater");
  const [update, setUpdate] = useState<Update | null>(null);
  const [open, setOpen] = useState(false);
  const [downloading, setDownloading] = useState(false);
  const [progress, setProgress] = useState<Progress | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [installed, setInstalled] = useState(false);
  const stored = useRef<Update | null>(null);
  const mounted = useRef(true);

  const check = useCallback(
    async (manual: boolean) => {
      if (manual) toast.loading(t("checking"), { id: TOAST_ID });
      const result = await checkForUpdates();
      if (!mounted.current) return;
      if (result.available) {
        if (manual) toast.dismiss(TOAST_ID);
        const before = stored.current;
        stored.current = result.update;
        setUpdate(result.update);
        if (manual || !before || before.version !== result.update.version) {
          setProgress(null);
          setError(null);
          setInstalled(false);
          setOpen(true);
        }
      } else if (manual) {
        if (result.error) toast.error(t("checkFailed"), { id: TOAST_ID });
        else toast.success(t("upToDate"), { id: TOAST_ID });
      }
    },
    [t],
  );

  useEffect(() => {
    mounted.current = true;
    void check(false);
    const timer = window.setInterval(() => void check(false), UPDATE_CHECK_INTERVAL_MS);
    const onManual = () => void check(true);
    window.addEventListener(CHECK_UPDATES_EVENT, onManual);
    return () => {
      mounted.current = false;
      window.clearInterval(timer);
      window.removeEventListener(CHECK_UPDATES_EVENT, onManual);
    };
  }, [check]);

  const install = async () => {
    const current = stored.current;
    if (!current) return;
    setDownloading(true);
    setError(null);
    setProgress({ downloaded: 0, total: null });
    try {
      await current.download((e) => {
        if (e.event === "Started") setProgress({ downloaded: 0, total: e.data.contentLength });
        else if (e.event === "Progress")
          setProgress((p) => ({ downloaded: (p?.downloaded ?? 0) + e.data.chunkLength, total: p?.total ?? null }));
        else {
          setInstalled(true);
          setDownloading(false);
        }
      });
      setInstalled(true);
      setDownloading(false);
    } catch (cause) {
      console.error("[updater] install failed:", cause);
      setError(cause instanceof Error ? cause.message : t("downloadFailed"));
      setDownloading(false);
      setInstalled(false);
      toast.error(t("downloadFailed"));
    }
  };

  if (!update) return null;
  const items = notesToItems(update.body);
  const percent = progress ? downloadPercent(progress.downloaded, progress.total) : 0;
  const busy = downloading && !installed;

  return (
    <Dialog open={open} onOpenChange={(next) => !busy && setOpen(next)}>
      <DialogContent
        data-testid="update-dialog"
        showCloseButton={!busy}
        onInteractOutside={(e) => busy && e.preventDefault()}
        onEscapeKeyDown={(e) => busy && e.preventDefault()}
      >
        <DialogHeader>
          <div className="flex items-center gap-3">
            <span className="flex size-10 shrink-0 items-center justify-center rounded-full bg-primary/10 text-primary">
              <Sparkles className="size-5" />
            </span>
            <div className="grid gap-1 text-start">
              <DialogTitle>{t("availableTitle")}</DialogTitle>
              <DialogDescription>{t("availableDescription", { version: update.version })}</DialogDescription>
            </div>
          </div>
        </DialogHeader>
        {items.length > 0 && (
          <div className="max-h-48 overflow-y-auto rounded-md border bg-muted/40 p-3" data-testid="update-notes">
            <p className="mb-2 text-xs font-semibold tracking-wide text-muted-foreground uppercase">{t("whatsNew")}</p>
            <ul className="list-disc space-y-1 ps-5 text-sm">
              {items.map((item, i) => (
                <li key={i} dir="auto">
                  {item}
                </li>
              ))}
            </ul>
          </div>
        )}
        {installed ? (
          <div className="grid gap-3">
            <ProgressBar value={100} />
            <p className="text-sm">{t("installed")}</p>
            <Button className="w-full" onClick={() => void restartApp()}>
              <Repeat />
              {t("restartNow")}
            </Button>
          </div>
        ) : downloading && progress ? (
          <div className="grid gap-2" data-testid="update-progress">
            <ProgressBar value={percent} />
            <p className="text-sm text-muted-foreground">
              {t("downloading", { progress: percent })}
              {progress.total ? ` — ${formatSize(progress.downloaded)} / ${formatSize(progress.total)}` : ""}
            </p>
          </div>
        ) : error ? (
          <div className="grid gap-3">
            <p className="text-sm text-destructive" data-testid="update-error">
              {error}
            </p>
            <DialogFooter>
              <Button variant="outline" onClick={() => setOpen(false)}>
                {t("later")}
              </Button>
              <Button onClick={() => void install()}>
                <RefreshCw />
                {t("retry")}
              </Button>
            </DialogFooter>
          </div>
        ) : (
          <DialogFooter>
            <Button variant="outline" onClick={() => setOpen(false)}>
              {t("later")}
            </Button>
            <Button onClick={() => void install()}>
              <Download />
              {t("updateNow")}
            </Button>
          </DialogFooter>
        )}
      </DialogContent>
    </Dialog>
  );
}

function ProgressBar({ value }: { value: number }) {
  return (
    <div
      role="progressbar"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={value}
      className="h-2 w-full overflow-hidden rounded-full bg-secondary"
    >
      <div className="h-full bg-primary transition-[width]" style={{ width: `${value}%` }} />
    </div>
  );
}
