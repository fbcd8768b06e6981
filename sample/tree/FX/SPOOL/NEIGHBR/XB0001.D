From alice Mon Dec 22 08:40:03 2025 remote from neighbr
Received: by neighbr (Taylor UUCP); Mon, 22 Dec 2025 08:40:03 +0100
From: Alice <alice@neighbr>
To: sysop@gwnode
Subject: Re: Weekly nodelist
Message-ID: <20251222084003.B0001@neighbr>

Thanks, got it.

Alice
