#!/usr/bin/env python3
"""Checks the order of a Save's system calls in an strace log (strace -f -y -o LOG).

  check_order.py LOG atomic PATH           the new content written to a temporary, its fsync,
                                           the rename over PATH, the fsync of PATH's folder
  check_order.py LOG inplace PATH STATE    the redo record written in STATE, its fsync, its
                                           rename, STATE's fsync; then PATH written, cut and
                                           synced; then the record removed and STATE synced

Descriptors are followed by number within the process that made the calls, so the order is the
one on the real descriptors. Prints what it found; exits 1 with the first step that is missing
or out of order.
"""
import os
import re
import sys

CALL = re.compile(r'^(\d+)\s+(\w+)\((.*)$')
RESUMED = re.compile(r'^(\d+)\s+<\.\.\. (\w+) resumed>(.*)$')
RESULT = re.compile(r'\)\s+=\s+(-?\d+)')
FD = re.compile(r'^(\d+)<([^>]*)>')
STRING = re.compile(r'"((?:[^"\\]|\\.)*)"')


class Event:
    def __init__(self, index, pid, name, args):
        self.index, self.pid, self.name, self.args = index, pid, name, args
        self.result = None

    def fd(self):
        match = FD.match(self.args)
        return (int(match.group(1)), match.group(2)) if match else (None, None)

    def strings(self):
        return [bytes(s, 'latin-1').decode('unicode_escape') for s in STRING.findall(self.args)]

    def __str__(self):
        return f'#{self.index} {self.name}({self.args[:120]}) = {self.result}'


def parse(log):
    events, pending = [], {}
    with open(log, encoding='latin-1') as lines:
        for line in lines:
            line = line.rstrip('\n')
            resumed = RESUMED.match(line)
            if resumed:
                event = pending.pop((resumed.group(1), resumed.group(2)), None)
                if event is not None:
                    found = RESULT.search(resumed.group(3))
                    event.result = int(found.group(1)) if found else None
                continue
            call = CALL.match(line)
            if not call:
                continue
            event = Event(len(events), call.group(1), call.group(2), call.group(3))
            events.append(event)
            if line.endswith('<unfinished ...>'):
                pending[(event.pid, event.name)] = event
            else:
                found = RESULT.search(event.args)
                event.result = int(found.group(1)) if found else None
    return events


def fail(message, events=()):
    print('FAIL: ' + message)
    for event in events:
        print('    ' + str(event))
    sys.exit(1)


def find(events, test, after=-1, before=None, what=''):
    for event in events:
        if event.index > after and (before is None or event.index < before) and test(event):
            return event
    fail(f'no {what} (after #{after}' + (f', before #{before})' if before else ')'))


def last(events, test, after=-1, before=None):
    found = None
    for event in events:
        if event.index > after and (before is None or event.index < before) and test(event):
            found = event
    return found


def is_rename_to(target):
    return lambda e: e.name in ('rename', 'renameat', 'renameat2') and e.result == 0 and \
        e.strings()[-1:] == [target]


def replacement(events, target, after=-1):
    """The steps that put a new file in target's place; returns the folder's fsync."""
    folder = os.path.dirname(target)
    rename = find(events, is_rename_to(target), after, what=f'rename onto {target}')
    temporary = rename.strings()[0]
    # The temporary's descriptor: the unnamed file linked to its name, or the name opened.
    linked = last(events, lambda e: e.pid == rename.pid and e.name == 'linkat' and
                  e.result == 0 and e.strings()[-1:] == [temporary], after, rename.index)
    if linked is not None:
        fd = int(linked.strings()[0].rsplit('/', 1)[1])
    else:
        opened = last(events, lambda e: e.pid == rename.pid and e.name in ('open', 'openat') and
                      temporary in e.strings() and (e.result or -1) >= 0, after, rename.index)
        if opened is None:
            fail(f'no descriptor found for the temporary {temporary}')
        fd = opened.result
    opened = last(events, lambda e: e.pid == rename.pid and e.name in ('open', 'openat') and
                  e.result == fd, after, rename.index)
    start = opened.index if opened else after
    write = last(events, lambda e: e.pid == rename.pid and e.name in ('write', 'pwrite64') and
                 e.fd()[0] == fd and (e.result or 0) > 0, start, rename.index)
    if write is None:
        fail(f'nothing written to the temporary (descriptor {fd}) before its rename', [rename])
    sync = find(events, lambda e: e.pid == rename.pid and e.name in ('fsync', 'fdatasync') and
                e.fd()[0] == fd and e.result == 0, write.index, rename.index,
                what=f'fsync of the temporary (descriptor {fd}) between its last write and the rename')
    folder_sync = find(events, lambda e: e.pid == rename.pid and e.name == 'fsync' and
                       e.fd()[1] == folder and e.result == 0, rename.index,
                       what=f'fsync of the folder {folder} after the rename')
    print(f'ok: {target}: written #{write.index}, fsync #{sync.index}, rename #{rename.index}, '
          f'folder fsync #{folder_sync.index}')
    return folder_sync


def in_place(events, target, state):
    record_sync = None
    for event in events:
        if event.name in ('rename', 'renameat', 'renameat2') and event.result == 0 and \
                event.strings()[-1:] and os.path.dirname(event.strings()[-1]) == state:
            record = event.strings()[-1]
            record_sync = replacement(events, record)
            break
    if record_sync is None:
        fail(f'no redo record renamed into {state}')
    if last(events, is_rename_to(target)) is not None:
        fail(f'{target} was replaced by a rename, not rewritten in place')
    pid = record_sync.pid
    opened = find(events, lambda e: e.pid == pid and e.name in ('open', 'openat') and
                  e.strings()[:1] == [target] and 'O_WRONLY' in e.args and (e.result or -1) >= 0,
                  record_sync.index, what=f'{target} opened for writing after the record')
    fd = opened.result
    write = last(events, lambda e: e.pid == pid and e.name in ('write', 'pwrite64') and
                 e.fd()[0] == fd and (e.result or 0) > 0, opened.index)
    if write is None:
        fail(f'nothing written to {target}', [opened])
    cut = find(events, lambda e: e.pid == pid and e.name == 'ftruncate' and e.fd()[0] == fd and
               e.result == 0, write.index, what=f'ftruncate of {target} after its last write')
    sync = find(events, lambda e: e.pid == pid and e.name in ('fsync', 'fdatasync') and
                e.fd()[0] == fd and e.result == 0, cut.index,
                what=f'fsync of {target} after it was cut')
    removed = find(events, lambda e: e.pid == pid and e.name in ('unlink', 'unlinkat') and
                   e.result == 0 and any(os.path.dirname(s) == state for s in e.strings()),
                   sync.index, what='removal of the record after the page was synced')
    state_sync = find(events, lambda e: e.pid == pid and e.name == 'fsync' and
                      e.fd()[1] == state and e.result == 0, removed.index,
                      what=f'fsync of {state} after the record was removed')
    print(f'ok: {target} in place: written #{write.index}, cut #{cut.index}, fsync #{sync.index}, '
          f'record removed #{removed.index}, state fsync #{state_sync.index}')


def main():
    if len(sys.argv) < 4:
        print(__doc__)
        sys.exit(2)
    events = parse(sys.argv[1])
    if sys.argv[2] == 'atomic':
        replacement(events, sys.argv[3])
    elif sys.argv[2] == 'inplace':
        in_place(events, sys.argv[3], sys.argv[4])
    else:
        sys.exit(2)


main()
