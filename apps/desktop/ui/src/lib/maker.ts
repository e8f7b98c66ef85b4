// The maker's web addresses the page shows and opens. The host matches the maker's hosts in
// core/hosts.h (downloads, images and models are its subdomains).
export const MAKER_DOMAIN = 'larkspool.app';
export const MAKER_NAME = 'the Larkspool team';
const SITE = `https://${MAKER_DOMAIN}`;

export const SUPPORT_PAGE = `${SITE}/support`;

// The release notes page, at the version's own heading: 1.4.0-beta.2 is under "1.4.0".
export function releaseNotesLink(version: string): string {
  const anchor = version.split(/[_+-]/)[0];
  return `${SITE}/releases#${encodeURIComponent(anchor)}`;
}
