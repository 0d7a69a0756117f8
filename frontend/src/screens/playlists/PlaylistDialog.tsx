// The dialog that adds an M3U playlist or an Xtream account, or edits a playlist. While an add or
// update runs its progress takes the form's place and the dialog cannot be closed.
//
// States: loading the source (edit only) -> form -> busy (progress) -> closed on success, or back to
// the form with the error's text (none for a cancel).
import { useEffect, useRef, useState } from 'react';
import { api } from '../../api';
import type { ImportProgress, PlaylistSummary } from '../../api-types';
import { Modal } from '../../components/Modal';
import { ADD_CANCELLED, errorKey } from '../../errors';
import { useTranslate } from '../../i18n';
import { useAppFields } from '../../store';
import { ImportProgressBar } from './ImportProgressBar';

export const PLAYLIST_DIALOG_Z = 50;
const HEADING_ID = 'playlist-dialog-heading';

type Kind = 'm3u' | 'xtream';

// Each import the dialog starts carries an id of its own, which its cancel names: a cancel then
// stops that import and no other, even one started right after it.
let importsStarted = 0;
function newImportId(): string {
  importsStarted += 1;
  return `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 10)}-${importsStarted}`;
}

interface StoredSource {
  url: string;
  username: string;
  password: string;
}

export interface PlaylistDialogProps {
  onClose: () => void;
  edit?: PlaylistSummary;
}

function Field({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <label className="flex min-w-0 flex-1 flex-col gap-1.5">
      <span className="text-xs text-neutral-400">{label}</span>
      {children}
    </label>
  );
}

export function PlaylistDialog({ onClose, edit }: PlaylistDialogProps) {
  const t = useTranslate();
  const { addM3u, addXtream, renamePlaylist, updatePlaylist } =
    useAppFields('addM3u', 'addXtream', 'renamePlaylist', 'updatePlaylist');

  const [kind, setKind] = useState<Kind>(edit?.kind === 'xtream' ? 'xtream' : 'm3u');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [progress, setProgress] = useState<ImportProgress | null>(null);
  const [loadingSource, setLoadingSource] = useState(edit !== undefined);
  const [source, setSource] = useState<StoredSource | null>(null);
  const [name, setName] = useState(edit?.name ?? '');
  const [m3uUrl, setM3uUrl] = useState('');
  const [server, setServer] = useState('');
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const runningImport = useRef<string | undefined>(undefined);

  const editId = edit?.id;
  useEffect(() => {
    if (editId === undefined) return;
    let current = true;
    api
      .getPlaylistSource(editId)
      .then(
        (reply) => {
          if (!current) return;
          setSource({ url: reply.url, username: reply.username, password: reply.password });
          if (reply.kind === 'xtream') {
            setServer(reply.url);
            setUsername(reply.username);
            setPassword(reply.password);
          } else {
            setM3uUrl(reply.url);
          }
        },
        (failure: unknown) => current && setError(errorKey(failure)),
      )
      .finally(() => current && setLoadingSource(false));
    return () => {
      current = false;
    };
  }, [editId]);

  const title = t(edit ? 'lists.edit' : 'lists.add');
  const valid =
    !loadingSource &&
    (kind === 'm3u'
      ? m3uUrl.trim() !== ''
      : server.trim() !== '' && username.trim() !== '' && password.trim() !== '');

  const submit = async () => {
    setBusy(true);
    setError(null);
    setProgress(null);
    const sentName = name.trim() || (kind === 'm3u' ? t('lists.m3u') : 'Xtream');
    const url = m3uUrl.trim();
    const address = server.trim();
    const user = username.trim();
    const secret = password.trim();
    const onProgress = (message: ImportProgress) => setProgress(message);
    const importId = newImportId();
    runningImport.current = importId;
    try {
      if (!edit) {
        if (kind === 'm3u') await addM3u(sentName, url, onProgress, importId);
        else await addXtream(sentName, address, user, secret, onProgress, importId);
      } else {
        const stored = { url: source?.url ?? '', username: source?.username ?? '', password: source?.password ?? '' };
        const changed =
          kind === 'm3u'
            ? url !== stored.url
            : address !== stored.url || user !== stored.username || secret !== stored.password;
        if (!changed) await renamePlaylist(edit.id, sentName);
        else if (kind === 'm3u') await updatePlaylist(edit.id, sentName, url, null, null, onProgress, importId);
        else await updatePlaylist(edit.id, sentName, address, user, secret, onProgress, importId);
      }
      onClose();
    } catch (failure) {
      if (!String(failure).includes(ADD_CANCELLED)) setError(errorKey(failure));
    } finally {
      runningImport.current = undefined;
      setBusy(false);
      setProgress(null);
    }
  };
  const cancelImport = () => {
    const importId = runningImport.current;
    if (importId !== undefined) void api.cancelAdd(importId).catch(() => undefined);
  };

  const tab = (value: Kind, label: string) => (
    <button
      type="button"
      role="tab"
      aria-selected={kind === value}
      onClick={() => setKind(value)}
      className={`flex-1 rounded-lg py-2 text-sm ${kind === value ? 'bg-violet-600 font-semibold text-white' : 'text-neutral-400 hover:text-white'}`}
    >
      {label}
    </button>
  );

  let body;
  if (loadingSource) {
    body = <p className="text-sm text-neutral-400">{t('common.loading')}</p>;
  } else if (busy) {
    body = <ImportProgressBar progress={progress} editing={edit !== undefined} onCancel={cancelImport} />;
  } else {
    body = (
      <div className="flex flex-col gap-4">
        {!edit && (
          <div role="tablist" className="flex gap-1 rounded-xl bg-white/5 p-1">
            {tab('m3u', t('lists.m3uUrl'))}
            {tab('xtream', 'Xtream Codes')}
          </div>
        )}
        <Field label={t('lists.nameOptional')}>
          <input className="input" placeholder={t('lists.myList')} value={name} onChange={(e) => setName(e.target.value)} />
        </Field>
        {kind === 'm3u' ? (
          <Field label={t('lists.url')}>
            <input
              className="input"
              placeholder="http://servidor/playlist.m3u"
              value={m3uUrl}
              onChange={(e) => setM3uUrl(e.target.value)}
            />
          </Field>
        ) : (
          <>
            <Field label={t('lists.server')}>
              <input
                className="input"
                placeholder="http://servidor:puerto"
                value={server}
                onChange={(e) => setServer(e.target.value)}
              />
            </Field>
            <div className="flex gap-3">
              <Field label={t('lists.user')}>
                <input className="input" value={username} onChange={(e) => setUsername(e.target.value)} />
              </Field>
              <Field label={t('lists.password')}>
                <input
                  className="input"
                  type="password"
                  value={password}
                  onChange={(e) => setPassword(e.target.value)}
                />
              </Field>
            </div>
          </>
        )}
        {error && (
          <div role="alert" className="rounded-lg border border-red-500/30 bg-red-500/10 px-3 py-2 text-sm text-red-300">
            {t(error)}
          </div>
        )}
        <div className="flex justify-end gap-3">
          <button
            type="button"
            onClick={onClose}
            className="rounded-lg bg-white/5 px-4 py-2 text-sm text-neutral-300 hover:bg-white/10"
          >
            {t('common.cancel')}
          </button>
          <button
            type="button"
            disabled={!valid}
            onClick={() => void submit()}
            className="rounded-lg bg-violet-600 px-4 py-2 text-sm font-semibold text-white hover:bg-violet-500 disabled:opacity-40"
          >
            {t(edit ? 'common.save' : 'common.add')}
          </button>
        </div>
      </div>
    );
  }

  return (
    <Modal
      title={title}
      onClose={() => {
        if (!busy) onClose();
      }}
      z={PLAYLIST_DIALOG_Z}
      width="w-[460px]"
      labelledBy={HEADING_ID}
    >
      <h2 id={HEADING_ID} className="mb-4 text-lg font-semibold text-white">
        {title}
      </h2>
      {body}
    </Modal>
  );
}
