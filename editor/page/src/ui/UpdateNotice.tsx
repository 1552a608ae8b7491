// The header's notice of a newer published version: asked once per page
// load, only inside the plug-in; a click opens the account page, the close
// mark hides the notice until the page is loaded again.
import { useEffect, useState } from 'react';
import Chip from '@mui/material/Chip';
import Tooltip from '@mui/material/Tooltip';
import { hasHostBridge, hostBridge } from '../bridge/hostBridge';
import { fetchPublishedVersion, isNewerVersion, parseVersion } from '../update/updateCheck';
import { ACCOUNT_PAGE_URL, updateServiceUrl } from '../links';
import { PAGE_VERSION } from './about/aboutData';

let check: Promise<string | null> | null = null;

function newerVersionOnce(): Promise<string | null> {
  check ??= fetchPublishedVersion(updateServiceUrl(document)).then((published) =>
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
  return (
    <Tooltip title="Open account page to update" disableInteractive>
      <Chip data-testid="update-notice" size="small" variant="outlined" color="warning" clickable
        label={`v${shown} Update?`}
        onClick={() => hostBridge.openUrl(ACCOUNT_PAGE_URL)}
        onDelete={() => setHidden(true)}
        sx={{ height: 20, fontSize: 11 }} />
    </Tooltip>
  );
}
