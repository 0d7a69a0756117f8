// The account information of the selected playlist; the previous one stays until the new answer.
import { useEffect, useState } from 'react';
import { api } from '../../api';
import type { AccountInfo } from '../../api-types';

interface Answer {
  // The playlist the answer is for (null: no playlist was selected).
  for: number | null;
  info: AccountInfo | null;
}

export function useAccountInfo(playlistId: number | null): { info: AccountInfo | null; loading: boolean } {
  const [answer, setAnswer] = useState<Answer>({ for: null, info: null });
  useEffect(() => {
    // Cleared when the selection changes or the screen goes: a late answer changes nothing.
    let current = true;
    const request = playlistId === null ? Promise.resolve(null) : api.getAccountInfo(playlistId);
    request.then(
      (info) => current && setAnswer({ for: playlistId, info }),
      () => current && setAnswer({ for: playlistId, info: null }),
    );
    return () => {
      current = false;
    };
  }, [playlistId]);
  return {
    info: playlistId === null ? null : answer.info,
    loading: playlistId !== null && answer.for !== playlistId,
  };
}
