// The About dialog: product and version, the libraries the program is built
// with and the page's own packages with their licences; every link opens in
// the browser through the plug-in.
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import Link from '@mui/material/Link';
import Table from '@mui/material/Table';
import TableBody from '@mui/material/TableBody';
import TableCell from '@mui/material/TableCell';
import TableHead from '@mui/material/TableHead';
import TableRow from '@mui/material/TableRow';
import Typography from '@mui/material/Typography';
import { useMemo } from 'react';
import { hostBridge } from '../../bridge/hostBridge';
import { CORE_LIBRARIES, PAGE_VERSION, readPageLicenses } from './aboutData';

function UrlLink({ url, children }: { url: string; children: string }) {
  return (
    <Link component="button" type="button" underline="hover" onClick={() => hostBridge.openUrl(url)} sx={{ font: 'inherit', verticalAlign: 'baseline' }}>
      {children}
    </Link>
  );
}

const cell = { py: 0.25, px: 1, fontSize: 12 };

export function AboutDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const packages = useMemo(() => (open ? readPageLicenses(document) : []), [open]);
  return (
    <Dialog open={open} onClose={onClose} maxWidth="md" fullWidth data-testid="about-dialog">
      <DialogContent>
        <Typography variant="h5" sx={{ fontWeight: 700 }}>Tarnwick</Typography>
        <Typography sx={{ color: 'text.secondary', mb: 2 }}>v{PAGE_VERSION}</Typography>
        <Typography variant="subtitle1" sx={{ fontWeight: 700 }}>Core Libraries</Typography>
        <Box component="ul" sx={{ mt: 0.5, mb: 2, pl: 3, fontSize: 13 }} data-testid="about-core">
          {CORE_LIBRARIES.map((lib) => (
            <li key={lib.name}><UrlLink url={lib.url}>{lib.name}</UrlLink> ({lib.license})</li>
          ))}
        </Box>
        <Typography variant="subtitle1" sx={{ fontWeight: 700 }}>Frontend Dependencies</Typography>
        {packages.length === 0 ? (
          <Typography sx={{ fontSize: 13 }}>
            License information is not generated yet. It will be generated automatically at build time.
          </Typography>
        ) : (
          <Table size="small" data-testid="about-packages">
            <TableHead>
              <TableRow>
                {['Package', 'License', 'Publisher', 'Repository'].map((h) => <TableCell key={h} sx={{ ...cell, fontWeight: 700 }}>{h}</TableCell>)}
              </TableRow>
            </TableHead>
            <TableBody>
              {packages.map((p) => (
                <TableRow key={p.name}>
                  <TableCell sx={cell}>{p.name} {p.version}</TableCell>
                  <TableCell sx={cell}>{p.license}</TableCell>
                  <TableCell sx={cell}>{p.publisher}</TableCell>
                  <TableCell sx={cell}>{p.repository ? <UrlLink url={p.repository}>{p.repository}</UrlLink> : '-'}</TableCell>
                </TableRow>
              ))}
            </TableBody>
          </Table>
        )}
      </DialogContent>
      <DialogActions>
        <Button onClick={onClose}>Close</Button>
      </DialogActions>
    </Dialog>
  );
}
