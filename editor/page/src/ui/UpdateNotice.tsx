// The header's notice of a newer published version: asked once per page
// load, only inside the plug-in and only of a configured update service; a
// click opens the account page (when one is configured), the close mark
// hides the notice until the page is loaded again.
import { useEffect, useState } from 'react';
import Chip from '@mui/material/Chip';
import Tooltip from '@mui/material/Tooltip';
import { hasHostBridge, hostBridge } from '../bridge/hostBridge';
import { fetchPublishedVersion, isNewerVersion, parseVersion } from '../update/updateCheck';
import { pageLinks } from '../links';
import { PAGE_VERSION } from './about/aboutData';
import { textClass } from './typeScale';

let check: Promise<string | null> | null = null;

function newerVersionOnce(): Promise<string | null> {
  check ??= fetchPublishedVersion(pageLinks(document).updateService).then((published) =>
    published !== null && isNewerVersion(parseVersion(published), parseVersion(PAGE_VERSION)) ? published : null);
  // The outcome, for the page's tests.
  (window as unknown as { __tarnUpdateCheck?: Promise<string | null> }).__tarnUpdateCheck = check;
  return check;
}

export function UpdateNotice() {
  const [version, setVersion] = useState<string | null>(null);
  const [hidden, setHidden] = useState(false);
  useEffect(() => {
    if (!hasHostBridge()) return;
    let live = true;
    void newerVersionOnce().then((v) => {
      if (live) setVersion(v);
    });
    return () => {
      live = false;
    };
  }, []);
  if (version === null || hidden) return null;
  const shown = parseVersion(version).join('.');
  const accountPage = pageLinks(document).accountPage;
  const chip = (
    <Chip data-testid="update-notice" size="small" variant="outlined" color="warning" clickable={accountPage !== ''}
      label={`v${shown} Update?`}
      onClick={accountPage !== '' ? () => hostBridge.openUrl(accountPage) : undefined}
      onDelete={() => setHidden(true)}
      className={textClass('button')} sx={{ height: 20, font: 'inherit', bgcolor: '#252525' }} />
  );
  return accountPage === '' ? chip : <Tooltip title="Open account page to update" disableInteractive>{chip}</Tooltip>;
}
