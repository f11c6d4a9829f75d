// Writes of the user's settings row from the Language, Dictionary and Currencies tabs. Changes
// are not queued: each write sends its whole value. When the latest write fails, the tab is
// told so and handed the row as stored, read again, so it never keeps showing a value the
// backend did not take. An older write's failure is left to the newer write that followed it,
// which carried the same change.
import { useRef, useState } from "react";
import { useMutation, useQueryClient } from "@tanstack/react-query";
import type { Settings } from "@/backend/types";
import { invalidate } from "@/workspace/queryClient";
import { queryKeys } from "@/workspace/queryKeys";
import { fetchSettings, updateSettings, type SettingsPatch } from "./api";

interface Write {
  patch: SettingsPatch;
  seq: number;
  onStored: (row: Settings | null) => void;
}

export function useSettingsSave(userId: string) {
  const queryClient = useQueryClient();
  const latest = useRef(0);
  const [failed, setFailed] = useState(false);

  /** The stored row read afresh; the cached one when that read fails too. */
  const reloadStored = async (): Promise<Settings | null> => {
    try {
      return await queryClient.fetchQuery({ queryKey: queryKeys.settings, queryFn: fetchSettings, staleTime: 0 });
    } catch {
      return queryClient.getQueryData<Settings | null>(queryKeys.settings) ?? null;
    }
  };

  const mutation = useMutation({
    retry: 0,
    mutationFn: ({ patch }: Write) => updateSettings(userId, patch),
    onSuccess: (_data, { patch, seq }) => {
      // The cache takes the written value at once, so nothing offers to save it again while
      // the stored row is read back.
      if (seq === latest.current)
        queryClient.setQueryData<Settings | null>(queryKeys.settings, (row) => (row ? { ...row, ...patch } : row));
      // Stats converts with the enabled currencies it read: it reads them again.
      if ("enabled_currencies" in patch) void invalidate(queryClient, queryKeys.dashboardData);
      return invalidate(queryClient, queryKeys.settings);
    },
    onError: async (_error, { seq, onStored }) => {
      if (seq !== latest.current) return;
      setFailed(true);
      const row = await reloadStored();
      if (seq === latest.current) onStored(row);
    },
  });

  return {
    saving: mutation.isPending,
    failed,
    save(patch: SettingsPatch, onStored: (row: Settings | null) => void) {
      const seq = ++latest.current;
      setFailed(false);
      mutation.mutate({ patch, seq, onStored });
    },
  };
}
