// Which of the plug-in's value reports the page shows. The plug-in reports
// every change of a parameter, including the page's own: those come back a
// little later and must not pull a knob back to where it was a few moves ago.
// A report that matches a value the page sent recently is its echo; any other
// report is a change made on the plug-in's side (automation, the host's undo,
// a preset or session recall, another editor) and is shown, except while the
// user holds that very control, whose value wins until it is let go.

const ECHO_WINDOW_MS = 1500;
const MAX_PENDING = 64;

// Two reports of one value differ by the float rounding of the plug-in's
// normalised storage; a millionth of the range covers it.
export function sameValue(spec, a, b) {
  if (typeof a === 'number' && typeof b === 'number') {
    const span = spec ? Math.abs(spec.max - spec.min) : 1;
    return Math.abs(a - b) <= span * 1e-6 + 1e-9;
  }
  return a === b;
}

export function createFollower(specFor = () => undefined) {
  const pending = new Map(); // id -> [{ value, at }]
  const held = new Map(); // id -> count of controls holding it

  const prune = (list, now) => {
    while (list.length > 0 && (now - list[0].at > ECHO_WINDOW_MS || list.length > MAX_PENDING)) list.shift();
  };

  return {
    // The page sent a value: its echo is expected.
    sent(id, value, now) {
      if (!pending.has(id)) pending.set(id, []);
      const list = pending.get(id);
      list.push({ value, at: now });
      prune(list, now);
    },
    hold(id) {
      held.set(id, (held.get(id) ?? 0) + 1);
      return held.get(id) === 1;
    },
    release(id) {
      const n = (held.get(id) ?? 0) - 1;
      if (n > 0) held.set(id, n);
      else held.delete(id);
      return n <= 0;
    },
    isHeld(id) {
      return held.has(id);
    },
    // 'echo': one of the page's own values coming back; 'held': a change
    // from the plug-in while the user holds the control; 'same': nothing to
    // redraw; 'apply': show it.
    judge(id, incoming, current, now) {
      const spec = specFor(id);
      const list = pending.get(id);
      if (list) {
        prune(list, now);
        const k = list.findIndex((p) => sameValue(spec, p.value, incoming));
        if (k >= 0) {
          // Everything sent before it has been answered or was never echoed.
          list.splice(0, k + 1);
          return 'echo';
        }
      }
      if (held.has(id)) return 'held';
      return sameValue(spec, incoming, current) ? 'same' : 'apply';
    },
  };
}
