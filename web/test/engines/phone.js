// The phone the page's tests stand in for: the CSS size of a common phone
// held upright, and the user agents its browsers send.
'use strict';

const PHONE = {
  width: 390,
  height: 844,
  chromiumUserAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) ' +
    'Chrome/156.0.0.0 Mobile Safari/537.36',
  webkitUserAgent: 'Mozilla/5.0 (iPhone; CPU iPhone OS 18_5 like Mac OS X) AppleWebKit/605.1.15 ' +
    '(KHTML, like Gecko) Version/18.5 Mobile/15E148 Safari/604.1',
};

module.exports = { PHONE };
